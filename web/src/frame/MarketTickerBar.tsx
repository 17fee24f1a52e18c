// A fixed market summary line; no feed drives it yet.
const STATS: [string, string, string?][] = [
  ["Day high", "74,380.10"],
  ["Day low", "73,842.55"],
  ["Volume", "128.4M"],
  ["Advances", "142", "up"],
  ["Declines", "98", "down"],
  ["Unchanged", "37"],
];

export function MarketTickerBar() {
  return (
    <div className="qm-ticker" role="region" aria-label="Market summary">
      <div className="qm-ticker-index">
        <span className="qm-ticker-name">KSE 100</span>
        <span className="qm-ticker-value">74,218.42</span>
        <span className="qm-up">+312.18 (+0.42%)</span>
      </div>
      {STATS.map(([label, value, dir]) => (
        <div key={label} className="qm-ticker-stat">
          <span className="qm-ticker-label">{label}</span>
          <span className={dir === "up" ? "qm-up" : dir === "down" ? "qm-down" : "qm-ticker-num"}>{value}</span>
        </div>
      ))}
    </div>
  );
}
