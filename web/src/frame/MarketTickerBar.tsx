// The market summary line. No feed drives it: its figures are the session's (demo
// figures in design mode), and a session without them shows "—" for each.
import { useServices, type MarketSummary } from "../services";

type Tone = "up" | "down" | null;

const STATS: [label: string, key: keyof MarketSummary, tone: Tone][] = [
  ["Day high", "dayHigh", null],
  ["Day low", "dayLow", null],
  ["Volume", "volume", null],
  ["Advances", "advances", "up"],
  ["Declines", "declines", "down"],
  ["Unchanged", "unchanged", null],
];

const toneClass = (value: string | null, tone: Tone) => (value !== null && tone ? `qm-${tone}` : "qm-ticker-num");

/** The change's tone follows its sign. */
function changeTone(change: string | null): Tone {
  if (change === null) return null;
  if (change.startsWith("+")) return "up";
  return change.startsWith("-") || change.startsWith("−") ? "down" : null;
}

export function MarketTickerBar() {
  const summary = useServices().showcase.marketSummary;
  return (
    <div className="qm-ticker" role="region" aria-label="Market summary">
      <div className="qm-ticker-index">
        <span className="qm-ticker-name">KSE 100</span>
        <span className="qm-ticker-value">{summary.value ?? "—"}</span>
        <span className={toneClass(summary.change, changeTone(summary.change))}>{summary.change ?? "—"}</span>
      </div>
      {STATS.map(([label, key, tone]) => (
        <div key={label} className="qm-ticker-stat">
          <span className="qm-ticker-label">{label}</span>
          <span className={toneClass(summary[key], tone)}>{summary[key] ?? "—"}</span>
        </div>
      ))}
    </div>
  );
}
