// The row of trading actions under the application toolbar (PSX sessions only).
import { Fragment } from "react";

import { useWatchSymbol } from "../app/selectors";
import { useWorkspace } from "./WorkspaceProvider";

export type OrderSide = "buy" | "sell" | "short";

/** The order windows' openers; the toolbar's order buttons do nothing without them. */
export interface OrderWindowOpeners {
  openOrderForSide?: (side: OrderSide) => void;
  openBunchOrder?: () => void;
  openChangeOrder?: () => void;
  openCancelOrder?: () => void;
}

type Action =
  | { kind: "side"; side: OrderSide }
  | { kind: "bunch" | "change" | "cancel" | "reset" | "none" }
  | { kind: "right" | "floating" | "panel"; panel: string };

interface ButtonSpec {
  label: string;
  face?: string;
  action: Action;
}

const GROUPS: [string, ButtonSpec[]][] = [
  [
    "orders",
    [
      { label: "Buy", face: "B", action: { kind: "side", side: "buy" } },
      { label: "Sell", face: "S", action: { kind: "side", side: "sell" } },
    ],
  ],
  [
    "advanced-orders",
    [
      { label: "Bunch Order", face: "BO", action: { kind: "bunch" } },
      { label: "Short Sell", face: "SS", action: { kind: "side", side: "short" } },
    ],
  ],
  [
    "order-mgmt",
    [
      { label: "Change Order", face: "CO", action: { kind: "change" } },
      { label: "Cancel Order", face: "CN", action: { kind: "cancel" } },
    ],
  ],
  [
    "market-data",
    [
      { label: "Market Depth By Price", face: "MDP", action: { kind: "right", panel: "market-depth-price" } },
      { label: "Market Depth By Order", face: "MDO", action: { kind: "right", panel: "market-depth-order" } },
      { label: "Detailed Quote", face: "DQ", action: { kind: "floating", panel: "detailed-quote" } },
    ],
  ],
  [
    "research",
    [
      { label: "Scrip Browse", face: "SB", action: { kind: "floating", panel: "scrip-browse" } },
      { label: "Top 30 Movers", face: "T30", action: { kind: "floating", panel: "top-30-movers" } },
      { label: "Sector Performance", face: "SP", action: { kind: "floating", panel: "sector-performance" } },
      { label: "Exposure Watch", face: "EW", action: { kind: "floating", panel: "exposure-watch" } },
    ],
  ],
  [
    "logs",
    [
      { label: "Outstanding Logs", face: "OL", action: { kind: "panel", panel: "outstanding-log" } },
      { label: "Trade Log", face: "TL", action: { kind: "panel", panel: "trade-log" } },
      { label: "Activity Log", face: "AL", action: { kind: "panel", panel: "activity-log" } },
      { label: "Daily Trade Report", face: "DTR", action: { kind: "floating", panel: "daily-trade-report" } },
    ],
  ],
  [
    "statements",
    [
      { label: "Account Statement", face: "AS", action: { kind: "floating", panel: "account-statement" } },
      { label: "Order History", face: "OH", action: { kind: "floating", panel: "order-history" } },
      { label: "Cash Withdrawal Statement", face: "CWS", action: { kind: "floating", panel: "cash-withdrawal-statement" } },
    ],
  ],
  ["withdrawal", [{ label: "Cash Withdrawal Request", face: "CWR", action: { kind: "floating", panel: "cash-withdrawal-request" } }]],
  ["layout", [{ label: "Restore Default Layout", action: { kind: "reset" } }]],
  ["velmora-analytics", [{ label: "Velmora Analytics", action: { kind: "none" } }]],
  ["velmora-research", [{ label: "Velmora Research", action: { kind: "none" } }]],
];

export const TRADING_TOOLBAR_GROUPS = GROUPS;

export function TradingToolbar({ orders = {} }: { orders?: OrderWindowOpeners }) {
  const symbol = useWatchSymbol() || null;
  const ws = useWorkspace();

  const run = (action: Action) => {
    switch (action.kind) {
      case "side":
        orders.openOrderForSide?.(action.side);
        break;
      case "bunch":
        orders.openBunchOrder?.();
        break;
      case "change":
        orders.openChangeOrder?.();
        break;
      case "cancel":
        orders.openCancelOrder?.();
        break;
      case "right":
        ws.openPanelRight(action.panel);
        break;
      case "floating":
        void ws.openPanelFloating(action.panel);
        break;
      case "panel":
        ws.openPanel(action.panel);
        break;
      case "reset":
        ws.resetLayout();
        break;
      default:
        break;
    }
  };

  return (
    <div className="trading-toolbar" role="toolbar" aria-label="Trading actions">
      {symbol && (
        <span className="trading-toolbar-selection" title="Selected symbol from Market Watch">
          {symbol}
        </span>
      )}
      {GROUPS.map(([group, buttons], i) => (
        <Fragment key={group}>
          <div className={`trading-toolbar-group trading-toolbar-group--${group}`}>
            {buttons.map((b) => {
              const tooltip = b.action.kind === "side" ? `${b.label} ${symbol ?? "(select symbol in Market Watch)"}` : b.label;
              const classes = ["trading-toolbar-btn"];
              if (b.face) classes.push("trading-toolbar-btn--abbr");
              if (b.action.kind !== "reset" && b.action.kind !== "none") classes.push("trading-toolbar-btn--order");
              return (
                <button
                  key={b.label}
                  type="button"
                  className={classes.join(" ")}
                  title={tooltip}
                  aria-label={b.label}
                  onClick={() => run(b.action)}
                >
                  {b.face ?? b.label}
                </button>
              );
            })}
          </div>
          {i < GROUPS.length - 1 && <span className="trading-toolbar-divider" aria-hidden="true" />}
        </Fragment>
      ))}
    </div>
  );
}
