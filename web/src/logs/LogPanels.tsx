// The Trade Log, the Activity Log and the Message Window. Their lines come from the
// session's services; a session without any says so.
import { useMemo, useState } from "react";

import { useServices } from "../services";
import { TABLE_STORAGE_KEYS, TerminalTable } from "../table";
import { ACTIVITY_LOG_COLUMNS, MESSAGE_TABS, TRADE_LOG_COLUMNS, activityLogRows, tradeLogRows } from "./logRows";
import "./logs.css";

export function TradeLog() {
  const { trades } = useServices().showcase;
  const rows = useMemo(() => tradeLogRows(trades), [trades]);
  return (
    <div className="terminal-panel" data-component="tradeLog">
      <TerminalTable
        columns={TRADE_LOG_COLUMNS}
        rows={rows}
        storageKey={TABLE_STORAGE_KEYS.tradeLog}
        emptyMessage="No trades in this session."
      />
    </div>
  );
}

export function ActivityLog() {
  const { activity } = useServices().showcase;
  const rows = useMemo(() => activityLogRows(activity), [activity]);
  return (
    <div className="terminal-panel" data-component="activityLog">
      <TerminalTable
        columns={ACTIVITY_LOG_COLUMNS}
        rows={rows}
        storageKey={TABLE_STORAGE_KEYS.activityLog}
        emptyMessage="No activity in this session."
      />
    </div>
  );
}

export function MessageWindow() {
  const [tab, setTab] = useState<string>(MESSAGE_TABS[0]);
  const { messages } = useServices().showcase;
  return (
    <div className="terminal-panel message-window" data-component="messageWindow">
      <div className="message-window-tabs" role="tablist">
        {MESSAGE_TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={t === tab}
            className={t === tab ? "message-tab active" : "message-tab"}
            onClick={() => setTab(t)}
          >
            {t}
          </button>
        ))}
      </div>
      {messages.length === 0 ? (
        <p className="message-empty">No messages in this session.</p>
      ) : (
        <ul className="message-log">
          {messages.map((line, i) => (
            <li key={i} className={i % 2 === 1 ? "message-line row-alt" : "message-line"}>
              <span className="message-time">{line.time}</span>
              <span className={`message-text message-${line.tone}`}>{line.text}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
