import { describe, expect, it } from "vitest";

import { PANEL_CATALOG, getPanelDefinition, isPanelAllowed, panelComponent, visiblePanels } from "./catalog";
import { panelComponents } from "../panels/registry";

describe("the panel catalog", () => {
  it("holds 30 panels with unique ids and component keys, each with a view", () => {
    expect(PANEL_CATALOG).toHaveLength(30);
    expect(new Set(PANEL_CATALOG.map((p) => p.id)).size).toBe(30);
    expect(new Set(PANEL_CATALOG.map((p) => p.component)).size).toBe(30);
    for (const p of PANEL_CATALOG) expect(panelComponents[p.component], p.component).toBeTypeOf("function");
    expect(Object.keys(panelComponents)).toHaveLength(30);
    expect(PANEL_CATALOG.slice(0, 7).map((p) => p.id)).toEqual([
      "market-watch",
      "trade-log",
      "outstanding-log",
      "activity-log",
      "market-depth-order",
      "market-depth-price",
      "message-window",
    ]);
  });

  it.each([
    ["scrip-browse", "Scrip Browse", 560, 440, undefined],
    ["detailed-quote", "Detailed Quote", 720, 560, true],
    ["order-history", "Order History", 900, 520, true],
    ["cash-withdrawal-request", "Cash Withdrawal Request", 640, 620, true],
    ["market-watch", "Market Watch", undefined, undefined, undefined],
  ])("%s: title, float size and dedicated window", (id, title, w, h, dedicated) => {
    const def = getPanelDefinition(id)!;
    expect([def.title, def.floatWidth, def.floatHeight, def.floatDedicated]).toEqual([title, w, h, dedicated]);
  });

  it.each([
    ["client", 29, false],
    ["trader", 30, true],
    [undefined, 30, true],
  ])("role %s sees %i panels, Trading allowed: %s", (role, count, trading) => {
    const user = role === undefined ? null : { role };
    expect(visiblePanels(user)).toHaveLength(count);
    expect(visiblePanels(user).some((p) => p.id === "trading")).toBe(trading);
    expect(isPanelAllowed("trading", user)).toBe(trading);
    expect(isPanelAllowed("market-watch", user)).toBe(true);
  });

  it.each([["no-such-panel"], [""], [undefined], [42]])("knows nothing of %s", (id) => {
    expect(getPanelDefinition(id)).toBeUndefined();
    expect(panelComponent(id)).toBeNull();
    expect(isPanelAllowed(id, null)).toBe(false);
  });
});
