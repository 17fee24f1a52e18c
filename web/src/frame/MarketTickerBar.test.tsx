import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { createAppStore } from "../app/store";
import type { ServiceMode } from "../services";
import { Providers, testServices } from "../test/services";
import { MarketTickerBar } from "./MarketTickerBar";

afterEach(cleanup);

function mount(mode: ServiceMode) {
  render(
    <Providers store={createAppStore({ selectedExchange: "PSX" })} services={testServices(mode)}>
      <MarketTickerBar />
    </Providers>,
  );
  const index = [...document.querySelectorAll(".qm-ticker-index span")].map((s) => [s.textContent, s.className]);
  const stats = [...document.querySelectorAll(".qm-ticker-stat")].map((s) => [
    s.children[0]!.textContent,
    s.children[1]!.textContent,
    s.children[1]!.className,
  ]);
  return { index, stats };
}

describe("market ticker bar", () => {
  it("design mode shows the demo summary, coloured by direction", () => {
    expect(mount("design")).toEqual({
      index: [
        ["KSE 100", "qm-ticker-name"],
        ["74,218.42", "qm-ticker-value"],
        ["+312.18 (+0.42%)", "qm-up"],
      ],
      stats: [
        ["Day high", "74,380.10", "qm-ticker-num"],
        ["Day low", "73,842.55", "qm-ticker-num"],
        ["Volume", "128.4M", "qm-ticker-num"],
        ["Advances", "142", "qm-up"],
        ["Declines", "98", "qm-down"],
        ["Unchanged", "37", "qm-ticker-num"],
      ],
    });
  });

  // No feed drives the bar, so a real session has no figure to show.
  it.each(["oms", "uat"] as const)("a %s session shows a plain dash for every figure", (mode) => {
    const { index, stats } = mount(mode);
    expect(index.slice(1)).toEqual([
      ["—", "qm-ticker-value"],
      ["—", "qm-ticker-num"],
    ]);
    expect(stats.map(([label]) => label)).toEqual(["Day high", "Day low", "Volume", "Advances", "Declines", "Unchanged"]);
    expect(stats.every(([, value, cls]) => value === "—" && cls === "qm-ticker-num")).toBe(true);
  });
});
