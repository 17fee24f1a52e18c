import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import type { PmexGateway } from "../services/pmexGateway";
import { chartNote, useChartBars, type ChartData } from "./chartData";

const GOLD = { symbol: "GOLDEURCHF-OC26", timeframe: "M1" };
const BARS = [{ open: 1, high: 2, low: 1, close: 1.5 }];

describe("what a chart without a line says", () => {
  it.each<[string, ChartData | undefined, string[] | null, string]>([
    ["nothing answered yet", undefined, null, "Waiting for candle data"],
    ["a contract the gateway does not list", undefined, ["ZINC5T-FE27"], "The gateway lists no contract GOLDEURCHF-OC26"],
    [
      "an unlisted contract whose request failed",
      { failure: "symbol not found" },
      ["ZINC5T-FE27"],
      "The gateway lists no contract GOLDEURCHF-OC26",
    ],
    ["a failed request", { failure: "symbol not found" }, null, "No candle data: symbol not found"],
    ["an empty answer", { answer: [] }, [GOLD.symbol], "The gateway sent no candles for GOLDEURCHF-OC26 M1"],
    ["an answer without a close", { answer: [{ open: 1 }] }, null, "The gateway sent no candles for GOLDEURCHF-OC26 M1"],
  ])("%s", (_name, data, listed, text) => {
    expect(chartNote(GOLD, data, listed && new Set(listed))).toBe(text);
  });
});

describe("the charts' candle requests", () => {
  it("ask again, once the contract list arrives, only for the charts with nothing to draw", async () => {
    const rates = vi.fn(async (symbol: string) => {
      if (symbol === GOLD.symbol && rates.mock.calls.length <= 2) throw new Error("symbol not selected");
      return BARS;
    });
    const client = { pmexRates: rates } as unknown as PmexGateway;
    const charts = [GOLD, { symbol: "CRUDE10-OC26", timeframe: "M5" }];
    const { result, rerender } = renderHook(({ listed }) => useChartBars(client, charts, listed), {
      initialProps: { listed: null as ReadonlySet<string> | null },
    });
    await act(async () => undefined);
    expect(result.current["GOLDEURCHF-OC26:M1"]).toEqual({ failure: "symbol not selected" });
    expect(result.current["CRUDE10-OC26:M5"]).toEqual({ answer: BARS });

    rerender({ listed: new Set([GOLD.symbol, "CRUDE10-OC26"]) });
    await act(async () => undefined);
    expect(rates.mock.calls.map((c) => c[0])).toEqual([GOLD.symbol, "CRUDE10-OC26", GOLD.symbol]);
    expect(result.current["GOLDEURCHF-OC26:M1"]).toEqual({ answer: BARS });
  });
});
