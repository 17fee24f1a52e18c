// The right column of the board once a symbol is picked: header, best bids and asks,
// reference figures and daily history.
import type { MarketTick } from "../market";
import { historyLines, liveQuote, paneHeader, paneLevels, referenceData, type LevelLine } from "./cells";
import type { MarketDetail } from "../market/detail";

function LevelTable({ title, lines, side }: { title: string; lines: LevelLine[]; side: "bid" | "ask" }) {
  return (
    <div className={`mb-levels mb-levels-${side}`}>
      <h4>{title}</h4>
      {lines.length === 0 ? (
        <p className="mb-note">No depth data</p>
      ) : (
        <table className="mb-level-table">
          <tbody>
            {lines.map((l, i) => (
              <tr key={i} className={side === "bid" ? "mb-level-bid" : "mb-level-ask"}>
                <td className="num">{l.quantity}</td>
                <td className="num">{l.price}</td>
                <td className="num">{l.orders}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

export interface MarketDetailPaneProps {
  symbol: string;
  body: MarketDetail;
  tick?: MarketTick;
  onClose: () => void;
}

export function MarketDetailPane({ symbol, body, tick, onClose }: MarketDetailPaneProps) {
  const quote = liveQuote(body, tick);
  const head = paneHeader(body, quote);
  const { bids, asks } = paneLevels(body);
  const history = historyLines(body);
  return (
    <section className="mb-detail" aria-label={`${symbol} detail`}>
      <header className="mb-detail-head">
        <div>
          <div className="mb-detail-symbol">{symbol}</div>
          {head.companyName ? <div className="mb-detail-company">{head.companyName}</div> : null}
        </div>
        <div className="mb-detail-price">
          <div className="mb-detail-last">{head.last}</div>
          <div className={`mb-detail-change ${head.up ? "up" : "down"}`}>{head.changeLine}</div>
        </div>
        <button type="button" className="mb-btn" onClick={onClose}>
          Close detail
        </button>
      </header>
      <div className="mb-detail-book">
        <LevelTable title="Bids" lines={bids} side="bid" />
        <LevelTable title="Asks" lines={asks} side="ask" />
      </div>
      <h4>Reference Data</h4>
      <dl className="mb-reference">
        {referenceData(quote).map(([label, value]) => (
          <div key={label} className="mb-reference-item">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <h4>History (Daily)</h4>
      {history.length === 0 ? (
        <p className="mb-note">No history</p>
      ) : (
        <table className="mb-history">
          <thead>
            <tr>
              <th>Date</th>
              <th>Close</th>
              <th>Vol</th>
            </tr>
          </thead>
          <tbody>
            {history.map((h, i) => (
              <tr key={i}>
                <td>{h.date}</td>
                <td className="num">{h.close}</td>
                <td className="num">{h.volume}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
