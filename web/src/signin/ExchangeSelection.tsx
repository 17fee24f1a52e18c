// The first screen: pick the venue.
import type { MouseEvent } from "react";

import { useAppStore, type Exchange } from "../app/store";

interface Venue {
  id: Exchange;
  badge: string;
  org: string;
  description: string;
  features: string[];
}

const VENUES: Venue[] = [
  {
    id: "PSX",
    badge: "EQUITIES",
    org: "Pakistan Stock Exchange",
    description: "Trade equities, ETFs, regular market lots, and debt instruments with real-time FIX Gateway execution.",
    features: ["✓ FIX Protocol TGW/MDGW", "✓ Live Order Blotter", "✓ Depth & Tape"],
  },
  {
    id: "PMEX",
    badge: "COMMODITIES & FUTURES",
    org: "Pakistan Mercantile Exchange",
    description: "Trade gold, crude oil, silver, agricultural commodities, and international futures derivatives.",
    features: ["✓ Commodities & Metals", "✓ Futures Contracts", "✓ Sector Pip & Matrix"],
  },
];

function TrendIcon() {
  return (
    <svg
      viewBox="0 0 24 24"
      width="28"
      height="28"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <polyline points="3 17 9 11 13 15 21 7" />
      <polyline points="15 7 21 7 21 13" />
    </svg>
  );
}

function CrossCircleIcon() {
  return (
    <svg
      viewBox="0 0 24 24"
      width="28"
      height="28"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      aria-hidden="true"
    >
      <circle cx="12" cy="12" r="9" />
      <line x1="12" y1="6" x2="12" y2="18" />
      <line x1="6" y1="12" x2="18" y2="12" />
    </svg>
  );
}

export function ExchangeSelection() {
  const { patch } = useAppStore();
  const choose = (id: Exchange) => patch({ selectedExchange: id });
  const fromButton = (id: Exchange) => (e: MouseEvent) => {
    // The card hears the click too; one click is one choice.
    e.stopPropagation();
    choose(id);
  };

  return (
    <div id="exchange-selection-screen" className="qm-exchange-screen">
      <header className="qm-exchange-header">
        <div className="qm-exchange-brand">
          <span className="qm-glow-dot" aria-hidden="true" />
          VELMORA QUILLMOOR
        </div>
        <h1 className="qm-exchange-title">Select Market Exchange</h1>
        <p className="qm-exchange-lead">Choose your trading venue to access specialized tools, feeds, and execution engines.</p>
      </header>

      <div className="qm-exchange-cards">
        {VENUES.map((v) => (
          <article
            key={v.id}
            className={`qm-exchange-card qm-exchange-${v.id.toLowerCase()}`}
            data-exchange={v.id}
            onClick={() => choose(v.id)}
          >
            <span className="qm-exchange-badge">{v.badge}</span>
            <div className="qm-exchange-icon">{v.id === "PSX" ? <TrendIcon /> : <CrossCircleIcon />}</div>
            <h2 className="qm-exchange-name">{v.id}</h2>
            <div className="qm-exchange-org">{v.org}</div>
            <p className="qm-exchange-desc">{v.description}</p>
            <ul className="qm-exchange-features">
              {v.features.map((f) => (
                <li key={f}>{f}</li>
              ))}
            </ul>
            <button type="button" className="qm-exchange-enter" onClick={fromButton(v.id)}>
              Enter {v.id} Market <span aria-hidden="true">→</span>
            </button>
          </article>
        ))}
      </div>

      <footer className="qm-exchange-footer">Velmora Securities Limited · Enterprise Trading Suite v2.4</footer>
    </div>
  );
}
