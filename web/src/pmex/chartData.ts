// The candle data of the terminal's charts, and what a chart says while it has no line.
import { useEffect, useRef, useState } from "react";

import { errorText } from "../format";
import type { PmexGateway } from "../services/pmexGateway";
import { closeLine, type ChartSetting } from "./charts";

/** The last answer for a pair of symbol and timeframe, or the failure of its request. */
export interface ChartData {
  answer?: unknown;
  failure?: string;
}

export const WAITING_FOR_CANDLES = "Waiting for candle data";

export const pairKey = (c: ChartSetting) => `${c.symbol}:${c.timeframe}`;

/** What a chart without a line shows: why it has none, once that is known. `listed` is
 *  the gateway's contract list, null until it has sent one. */
export function chartNote(setting: ChartSetting, data: ChartData | undefined, listed: ReadonlySet<string> | null): string {
  if (listed && !listed.has(setting.symbol)) return `The gateway lists no contract ${setting.symbol}`;
  if (data?.failure !== undefined) return `No candle data: ${data.failure}`;
  if (data && "answer" in data) return `The gateway sent no candles for ${setting.symbol} ${setting.timeframe}`;
  return WAITING_FOR_CANDLES;
}

/** Asks for each chart's candles whenever the settings change, and again for the charts
 *  that still have nothing to draw whenever `listed` changes: the gateway serves a
 *  contract's candles only once it has been enabled, which the contract list brings. */
export function useChartBars(
  client: PmexGateway,
  charts: readonly ChartSetting[],
  listed: ReadonlySet<string> | null,
): Record<string, ChartData> {
  const [data, setData] = useState<Record<string, ChartData>>({});
  const latest = useRef(data);
  latest.current = data;
  const asked = useRef("");
  // A new list with the same pairs asks nothing new: the effect follows the pairs' key and
  // reads the list it stands for.
  const chartKey = charts.map(pairKey).join("|");
  const chartList = useRef(charts);
  chartList.current = charts;

  useEffect(() => {
    let current = true;
    const retry = asked.current === chartKey;
    asked.current = chartKey;
    for (const c of chartList.current) {
      const key = pairKey(c);
      if (retry && closeLine(latest.current[key]?.answer)) continue;
      client.pmexRates(c.symbol, c.timeframe, 120, 0).then(
        (answer) => {
          if (current) setData((d) => ({ ...d, [key]: { answer } }));
        },
        (e: unknown) => {
          if (current) setData((d) => ({ ...d, [key]: { failure: errorText(e) } }));
        },
      );
    }
    return () => {
      current = false;
    };
  }, [chartKey, client, listed]);

  return data;
}
