// The outstanding orders with their row actions, the blotter buttons and the blotter's
// result area.
import { formatNumber } from "../format";
import { BusyButton } from "../orders/BusyButton";
import type { ResultValue } from "./deskState";
import type { OutstandingOrder } from "./model";
import { ResultArea } from "./ResultArea";
import type { DeskActions } from "./useDeskActions";

type RowActions = Pick<DeskActions, "amend" | "atMarket" | "cancelRow">;

interface Selection {
  selected: ReadonlySet<string>;
  allSelected: boolean;
  onToggle: (orderNo: string) => void;
  onToggleAll: () => void;
}

function OrderRow({ order: o, selection, actions }: { order: OutstandingOrder; selection: Selection; actions: RowActions }) {
  return (
    <tr data-order={o.orderNo}>
      <td>
        <input
          type="checkbox"
          aria-label={`Select ${o.orderNo}`}
          checked={selection.selected.has(o.orderNo)}
          onChange={() => selection.onToggle(o.orderNo)}
        />
      </td>
      <td>{o.symbol}</td>
      <td className={o.side === "BUY" ? "up" : "down"}>{o.side}</td>
      <td>{o.orderClass}</td>
      <td>{formatNumber(o.price, 2)}</td>
      <td>{formatNumber(o.volume, 0)}</td>
      <td>
        <span className="pill">{o.status || "—"}</span>
      </td>
      <td>{o.secondary ? `${o.orderNo} / ${o.secondary}` : o.orderNo}</td>
      <td className="trading-row-actions">
        <BusyButton loadingText="Amending…" onClick={() => actions.amend(o)}>
          Amend
        </BusyButton>
        <BusyButton loadingText="Sending…" onClick={() => actions.atMarket(o)}>
          At market
        </BusyButton>
        <BusyButton loadingText="Cancelling…" onClick={() => actions.cancelRow(o)}>
          Cancel
        </BusyButton>
      </td>
    </tr>
  );
}

function OrdersTable({ orders, selection, actions }: { orders: readonly OutstandingOrder[]; selection: Selection; actions: RowActions }) {
  if (orders.length === 0) return <p className="trading-note">No outstanding orders.</p>;
  return (
    <table className="trading-table">
      <thead>
        <tr>
          <th>
            <input type="checkbox" aria-label="Select all orders" checked={selection.allSelected} onChange={selection.onToggleAll} />
          </th>
          <th>Symbol</th>
          <th>Side</th>
          <th>Type</th>
          <th>Price</th>
          <th>Volume</th>
          <th>Status</th>
          <th>Exchange # / Seq</th>
          <th>Actions</th>
        </tr>
      </thead>
      <tbody>
        {orders.map((o, i) => (
          <OrderRow key={`${o.orderNo}-${i}`} order={o} selection={selection} actions={actions} />
        ))}
      </tbody>
    </table>
  );
}

export interface OutstandingBlockProps {
  orders: readonly OutstandingOrder[];
  selection: Selection;
  actions: DeskActions;
  lastCommandId: string | null | undefined;
  result: ResultValue | null;
}

export function OutstandingBlock({ orders, selection, actions, lastCommandId, result }: OutstandingBlockProps) {
  return (
    <section className="trading-block">
      <h3>Outstanding orders</h3>
      <OrdersTable orders={orders} selection={selection} actions={actions} />
      <div className="form-row">
        <BusyButton className="btn-live" loadingText="Cancelling selected…" disabled={orders.length === 0} onClick={actions.cancelSelected}>
          Cancel selected
        </BusyButton>
        <BusyButton className="btn-live" loadingText="Cancelling all…" disabled={orders.length === 0} onClick={actions.cancelAll}>
          Cancel all
        </BusyButton>
        <BusyButton className="btn-live btn-danger" loadingText="Liquidating…" onClick={actions.liquidate}>
          Liquidate positions
        </BusyButton>
        <BusyButton loadingText="Refreshing…" onClick={actions.refresh}>
          Refresh blotter
        </BusyButton>
        {lastCommandId !== null && lastCommandId !== undefined && (
          <BusyButton loadingText="Polling…" onClick={actions.poll}>
            {`Poll command ${lastCommandId}`}
          </BusyButton>
        )}
      </div>
      <div className="trading-result" data-area="blotter">
        <ResultArea value={result} />
      </div>
    </section>
  );
}
