// The terminal's candle-close charts and the workbench's tick chart: plain SVG lines on a
// 100 by 100 canvas stretched to the chart's size.
import { useId } from "react";

import { finiteNumber } from "../services/values";
import { formatFixed, listOf, type Row } from "./rules";

export const PMEX_TIMEFRAMES = ["M1", "M5", "M15", "M30", "H1", "H4", "D1"] as const;

function Grid({ color }: { color: string }) {
  const lines = [];
  for (let i = 0; i <= 10; i++) {
    lines.push(<line key={`h${i}`} x1={0} x2={100} y1={i * 10} y2={i * 10} vectorEffect="non-scaling-stroke" />);
    lines.push(<line key={`v${i}`} y1={0} y2={100} x1={i * 10} x2={i * 10} vectorEffect="non-scaling-stroke" />);
  }
  return (
    <g stroke={color} strokeWidth={1}>
      {lines}
    </g>
  );
}

/** Points of the candle-close line, or null when there is nothing to draw. */
export function closeLine(answer: unknown): { points: string; area: string } | null {
  const closes = listOf(answer)
    .slice(-100)
    .map((bar) => finiteNumber(bar.close))
    .filter((v): v is number => v !== undefined);
  if (closes.length === 0) return null;
  const low = Math.min(...closes);
  const range = Math.max(...closes) - low || 1;
  const n = closes.length;
  const pts = closes.map((c, i) => `${(i / Math.max(1, n - 1)) * 100},${92 - ((c - low) / range) * 80}`);
  return { points: pts.join(" "), area: `0,100 ${pts.join(" ")} 100,100` };
}

export interface ChartSetting {
  symbol: string;
  timeframe: string;
}

export function PmexChart(props: {
  setting: ChartSetting;
  bars: unknown;
  /** Shown in place of the line while there is none. */
  note: string;
  watchList: readonly string[];
  active: boolean;
  onActivate: () => void;
  onChange: (setting: ChartSetting) => void;
}) {
  const { setting, bars, watchList, active } = props;
  const gradient = useId();
  const line = closeLine(bars);
  const last = listOf(bars).at(-1) as Row | undefined;
  const symbols = [...new Set([...watchList, setting.symbol])];
  return (
    <section className={`pmex-chart${active ? " is-active" : ""}`} onMouseDown={props.onActivate} data-symbol={setting.symbol}>
      <header className="pmex-chart-head">
        <span>▥</span>
        <select value={setting.symbol} aria-label="Chart symbol" onChange={(e) => props.onChange({ ...setting, symbol: e.target.value })}>
          {symbols.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
        <span>·</span>
        <select
          value={setting.timeframe}
          aria-label="Chart timeframe"
          onChange={(e) => props.onChange({ ...setting, timeframe: e.target.value })}
        >
          {PMEX_TIMEFRAMES.map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
        <span className="pmex-ohlc">
          {"O "}
          {formatFixed(last?.open, 4)}
          {"  H "}
          {formatFixed(last?.high, 4)}
          {"  L "}
          {formatFixed(last?.low, 4)}
          {"  C "}
          {formatFixed(last?.close, 4)}
        </span>
      </header>
      <div className="pmex-chart-body">
        {line ? (
          <svg viewBox="0 0 100 100" preserveAspectRatio="none" className="pmex-chart-svg">
            <defs>
              <linearGradient id={gradient} x1="0" x2="0" y1="0" y2="1">
                <stop offset="0" stopColor="#14d59a" stopOpacity={0.22} />
                <stop offset="1" stopColor="#14d59a" stopOpacity={0} />
              </linearGradient>
            </defs>
            <Grid color="#15302c" />
            <polygon points={line.area} fill={`url(#${gradient})`} />
            <polyline points={line.points} fill="none" stroke="#16d99d" strokeWidth={1.5} vectorEffect="non-scaling-stroke" />
          </svg>
        ) : (
          <div className="pmex-empty">{props.note}</div>
        )}
        <div className="pmex-chart-label">
          <strong>{setting.symbol}</strong>
          <span>{setting.timeframe}</span>
        </div>
      </div>
    </section>
  );
}

const finitePositive = (v: unknown) => {
  const n = finiteNumber(v);
  return n !== undefined && n > 0 ? n : null;
};

/** The tick chart's series: ticks with a price, else candle closes; null when under two points. */
export function tickSeries(ticks: Row[], candles: Row[]): Array<{ bid: unknown; ask: unknown }> | null {
  let series: Array<{ bid: unknown; ask: unknown }> = (ticks as Array<{ bid: unknown; ask: unknown }>)
    .filter((t) => finiteNumber(t.bid) !== undefined || finiteNumber(t.ask) !== undefined)
    .slice(-260);
  if (series.length < 2) series = candles.slice(-200).map((c) => ({ bid: c.close, ask: c.close }));
  return series.length < 2 ? null : series;
}

export function PmexTickChart({ ticks, candles, symbol }: { ticks: Row[]; candles: Row[]; symbol: string }) {
  const series = tickSeries(ticks, candles);
  const values = (series ?? []).flatMap((p) => [finitePositive(p.bid), finitePositive(p.ask)]).filter((v): v is number => v !== null);
  let body = <div className="pmex-empty">Waiting for live tick data…</div>;
  if (series && values.length > 0) {
    const low = Math.min(...values);
    const high = Math.max(...values);
    const span = high - low || Math.max(high * 0.0001, 1);
    const n = series.length;
    const path = (side: "bid" | "ask") =>
      series
        .map((p, i) => {
          const v = finitePositive(p[side]);
          return `${(i / Math.max(n - 1, 1)) * 100},${v === null ? 96 : 96 - ((v - low) / span) * 90}`;
        })
        .join(" ");
    body = (
      <svg viewBox="0 0 100 100" preserveAspectRatio="none" className="pmex-chart-svg" aria-label={`${symbol} live tick chart`} role="img">
        <Grid color="#17352f" />
        <polyline points={path("ask")} fill="none" stroke="#f24a55" strokeWidth={1.2} vectorEffect="non-scaling-stroke" />
        <polyline points={path("bid")} fill="none" stroke="#1477ff" strokeWidth={1.2} vectorEffect="non-scaling-stroke" />
      </svg>
    );
  }
  return (
    <div className="pmex-tick-chart">
      <div className="pmex-tick-caption">
        <span>Tick chart</span> <strong>{symbol}</strong> <span style={{ color: "#f24a55" }}>Ask</span>{" "}
        <span style={{ color: "#1477ff" }}>Bid</span>
      </div>
      {body}
    </div>
  );
}

export interface BookRow {
  ask: boolean;
  price: number;
  volume: number;
}

export function bookRows(rows: Row[]): BookRow[] {
  return rows
    .map((r) => {
      const kind = r.type ?? r.book_type ?? r.side;
      const k = finiteNumber(kind);
      const text = String(kind ?? "").toUpperCase();
      const ask = k === 1 || k === 3 || text.includes("SELL") || text.includes("ASK");
      return { ask, price: finiteNumber(r.price), volume: finiteNumber(r.volume_real ?? r.volume) ?? 0 };
    })
    .filter((r): r is BookRow => r.price !== undefined)
    .sort((a, b) => b.price - a.price);
}

export function PmexDepthLadder({ rows, error }: { rows: Row[]; error: string }) {
  const book = bookRows(rows);
  return (
    <table className="pmex-ladder">
      <thead>
        <tr>
          <th>Volume</th>
          <th>Price</th>
          <th>Trade</th>
        </tr>
      </thead>
      <tbody>
        {book.length === 0 ? (
          <tr>
            <td colSpan={3}>{error || "No depth supplied by this contract"}</td>
          </tr>
        ) : (
          book.map((r, i) => (
            <tr key={i} className={r.ask ? "pmex-ask" : "pmex-bid"}>
              <td>{r.volume}</td>
              <td>{r.price.toFixed(4)}</td>
              <td>{r.ask ? "⌄" : "⌃"}</td>
            </tr>
          ))
        )}
      </tbody>
    </table>
  );
}
