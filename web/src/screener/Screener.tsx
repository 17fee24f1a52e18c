// Companies and their fundamentals, filtered by a free-text query; a click shows one
// company's full screener record.
import { useRef, useState } from "react";

import { useAppSelector, useAppStore } from "../app/store";
import { jsonPreview, redactValue } from "../accountsCommon";
import { errorText, useAsync } from "../format";
import { BusyButton } from "../orders/BusyButton";
import { screenerDetailPath, screenerPath, useServices } from "../services";
import { FlashBox, PanelLoadNote } from "../table";
import { DETAIL_LIMIT, companies, companyRow } from "./model";
import "./screener.css";

type Detail = { symbol: string; loading: true } | { symbol: string; loading: false; body?: unknown; error?: string };

export function Screener() {
  const { patch } = useAppStore();
  const screenerQ = useAppSelector((s) => s.screenerQ);
  const { oms } = useServices();
  const list = useAsync(async () => companies(await oms.request("GET", screenerPath(screenerQ))), [screenerQ, oms]);
  const [text, setText] = useState(screenerQ);
  const [detail, setDetail] = useState<Detail | null>(null);
  // The state shows on the next render; the ref already refuses a click in the same tick.
  const detailLoading = useRef(false);

  const open = async (symbol: string) => {
    if (detailLoading.current) return;
    detailLoading.current = true;
    setDetail({ symbol, loading: true });
    try {
      const body = redactValue(await oms.request("GET", screenerDetailPath(symbol)));
      setDetail({ symbol, loading: false, body });
    } catch (e) {
      setDetail({ symbol, loading: false, error: errorText(e) });
    } finally {
      detailLoading.current = false;
    }
  };

  if (list.loading || list.error || !list.data) return <PanelLoadNote loading={list.loading} error={list.error} />;
  const rows = list.data;

  return (
    <div className="screener-panel">
      <FlashBox flash={list.flash ? { ok: true, text: list.flash } : null} />
      <div className="form-row">
        <label>
          Search <input placeholder="symbol / name" value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        <BusyButton loadingText="Searching…" onClick={() => patch({ screenerQ: text.trim() })}>
          Search
        </BusyButton>
      </div>
      <div className="screener-detail">
        {detail?.loading === true && <p className="screener-note">Loading…</p>}
        {detail?.loading === false && detail.error !== undefined && <p className="error">{detail.error}</p>}
        {detail?.loading === false && detail.error === undefined && (
          <div className="screener-detail-block">
            <b>{detail.symbol}</b>
            <pre className="screener-json">{jsonPreview(detail.body, DETAIL_LIMIT)}</pre>
          </div>
        )}
      </div>
      {rows.length === 0 ? (
        <p className="screener-note">No rows.</p>
      ) : (
        <table className="screener-table">
          <thead>
            <tr>
              <th>Symbol</th>
              <th>Name</th>
              <th>Sector</th>
              <th>EPS</th>
              <th>Book</th>
              <th>P/E</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((raw, i) => {
              const c = companyRow(raw);
              const symbol = c.key;
              const loading = detail?.loading === true && detail.symbol === symbol;
              return (
                <tr
                  key={`${symbol}-${i}`}
                  className={loading ? "clickable-row is-loading" : "clickable-row"}
                  onClick={() => void open(symbol)}
                >
                  <td>{c.symbol}</td>
                  <td>{c.name}</td>
                  <td>{c.sector}</td>
                  <td>{c.eps}</td>
                  <td>{c.book}</td>
                  <td>{c.pe}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
