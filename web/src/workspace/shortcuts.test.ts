import { describe, expect, it, vi } from "vitest";

import { handleShortcut, type ShortcutTarget } from "./shortcuts";

function target(tabs: number, active: boolean) {
  return {
    closeActivePanel: vi.fn(() => active),
    reopenLastClosed: vi.fn(),
    toggleMaximizeActive: vi.fn(),
    activateTab: vi.fn((n: number) => n <= tabs),
  } satisfies ShortcutTarget;
}

describe("workspace shortcuts", () => {
  const cases: { name: string; init: KeyboardEventInit; active?: boolean; call: keyof ShortcutTarget | null; suppressed: boolean }[] = [
    { name: "Ctrl+W closes the active panel", init: { key: "w", ctrlKey: true }, call: "closeActivePanel", suppressed: true },
    {
      name: "Ctrl+W without an active panel keeps the default",
      init: { key: "w", ctrlKey: true },
      active: false,
      call: "closeActivePanel",
      suppressed: false,
    },
    { name: "⌘W works like Ctrl+W", init: { key: "W", metaKey: true }, call: "closeActivePanel", suppressed: true },
    { name: "Ctrl+Shift+W is not a close", init: { key: "W", ctrlKey: true, shiftKey: true }, call: null, suppressed: false },
    { name: "Ctrl+Shift+T reopens", init: { key: "T", ctrlKey: true, shiftKey: true }, call: "reopenLastClosed", suppressed: true },
    { name: "Ctrl+Shift+F maximises", init: { key: "F", ctrlKey: true, shiftKey: true }, call: "toggleMaximizeActive", suppressed: true },
    { name: "Ctrl+2 with two tabs activates the second", init: { key: "2", ctrlKey: true }, call: "activateTab", suppressed: true },
    { name: "Ctrl+3 with two tabs does nothing", init: { key: "3", ctrlKey: true }, call: "activateTab", suppressed: false },
    { name: "a plain W is typing", init: { key: "w" }, call: null, suppressed: false },
    { name: "Ctrl+T without Shift is left alone", init: { key: "t", ctrlKey: true }, call: null, suppressed: false },
  ];
  it.each(cases)("$name", (c) => {
    const t = target(2, c.active ?? true);
    const e = new KeyboardEvent("keydown", { ...c.init, cancelable: true });
    handleShortcut(e, t);
    for (const name of Object.keys(t) as (keyof ShortcutTarget)[]) {
      expect(t[name], name).toHaveBeenCalledTimes(name === c.call ? 1 : 0);
    }
    expect(e.defaultPrevented).toBe(c.suppressed);
  });
});
