// The board's right column while no symbol is picked.
import type { MarketSnapshot } from "../market";
import { indexLines, sectorChips, topGainers, topLosers, type MoverLine } from "./overview";

function MoverBox({ title, lines, up }: { title: string; lines: MoverLine[]; up: boolean }) {
  return (
    <div className="mb-mover-box">
      <h5>{title}</h5>
      {lines.length === 0 ? (
        <p className="mb-note">None</p>
      ) : (
        <ul>
          {lines.map((m, i) => (
            <li key={`${m.symbol}-${i}`}>
              <span>{m.symbol}</span>
              <span className={up ? "up" : "down"}>{m.text}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function MarketOverview({ snapshot }: { snapshot: MarketSnapshot | null }) {
  const stats = indexLines(snapshot);
  const sectors = sectorChips(snapshot);
  return (
    <section className="mb-overview">
      <h3>Market Overview</h3>
      <h4>Top Movers</h4>
      <div className="mb-movers">
        <MoverBox title="Top Gainers" lines={topGainers(snapshot)} up />
        <MoverBox title="Top Losers" lines={topLosers(snapshot)} up={false} />
      </div>
      <h4>Exchange Stats</h4>
      <table className="mb-stats">
        <thead>
          <tr>
            <th>Index</th>
            <th>Points</th>
            <th>Change</th>
            <th>Adv/Dec</th>
          </tr>
        </thead>
        <tbody>
          {stats.length === 0 ? (
            <tr>
              <td colSpan={4}>No data</td>
            </tr>
          ) : (
            stats.map((s, i) => (
              <tr key={`${s.index}-${i}`}>
                <td>{s.index}</td>
                <td className="num">{s.points}</td>
                <td className={`num ${s.up ? "up" : "down"}`}>{s.change}</td>
                <td className="num">{s.advDec}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <h4>Sectors</h4>
      {sectors.length === 0 ? (
        <p className="mb-note">No sector data</p>
      ) : (
        <div className="mb-sector-chips">
          {sectors.map((s, i) => (
            <span key={`${s.name}-${i}`} className={`mb-chip ${s.up ? "up" : "down"}`}>
              {s.name} {s.text}
            </span>
          ))}
        </div>
      )}
    </section>
  );
}
