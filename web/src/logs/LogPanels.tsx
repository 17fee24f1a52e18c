// The Trade Log, the Activity Log and the Message Window.
import { useState } from "react";

import { TABLE_STORAGE_KEYS, TerminalTable } from "../table";
import { ACTIVITY_LOG_COLUMNS, ACTIVITY_LOG_ROWS, MESSAGE_LINES, MESSAGE_TABS, TRADE_LOG_COLUMNS, TRADE_LOG_ROWS } from "./sampleLogs";
import "./logs.css";

export function TradeLog() {
  return (
    <div className="terminal-panel" data-component="tradeLog">
      <TerminalTable columns={TRADE_LOG_COLUMNS} rows={TRADE_LOG_ROWS} storageKey={TABLE_STORAGE_KEYS.tradeLog} />
    </div>
  );
}

export function ActivityLog() {
  return (
    <div className="terminal-panel" data-component="activityLog">
      <TerminalTable columns={ACTIVITY_LOG_COLUMNS} rows={ACTIVITY_LOG_ROWS} storageKey={TABLE_STORAGE_KEYS.activityLog} />
    </div>
  );
}

export function MessageWindow() {
  const [tab, setTab] = useState<string>(MESSAGE_TABS[0]);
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
      <ul className="message-log">
        {MESSAGE_LINES.map((line, i) => (
          <li key={i} className={i % 2 === 1 ? "message-line row-alt" : "message-line"}>
            <span className="message-time">{line.time}</span>
            <span className={`message-text message-${line.tone}`}>{line.text}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
