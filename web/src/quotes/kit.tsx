// The shared parts of the toolbar panels: status bar, refresh and get buttons, report
// actions and one metric line.
import type { ReactNode } from "react";

import { ArrowIcon, PdfIcon, PrintIcon, RefreshIcon, SaveIcon, TableIcon } from "./icons";
import "./quotes.css";

export function ToolbarStatus({ text, actions }: { text: ReactNode; actions?: ReactNode }) {
  return (
    <div role="status" className="toolbar-panel-status">
      <span className="toolbar-panel-status-text">{text}</span>
      {actions !== undefined && actions !== null ? <span className="toolbar-panel-status-actions">{actions}</span> : null}
    </div>
  );
}

export interface ReportActionsProps {
  onSave?: () => void;
  onPdf?: () => void;
  onPrint?: () => void;
  onTable?: () => void;
}

export function ReportActions({ onSave, onPdf, onPrint, onTable }: ReportActionsProps) {
  const items: [string, () => ReactNode, (() => void) | undefined][] = [
    ["Save", SaveIcon, onSave],
    ["Export PDF", PdfIcon, onPdf],
    ["Print", PrintIcon, onPrint],
    ["Table view", TableIcon, onTable],
  ];
  return (
    <div role="group" aria-label="Report actions" className="tp-report-actions">
      {items.map(([label, Glyph, handler]) => (
        <button key={label} type="button" className="tp-icon-btn" title={label} aria-label={label} onClick={() => handler?.()}>
          <Glyph />
        </button>
      ))}
    </div>
  );
}

export interface LoadButtonProps {
  onClick?: () => void;
  loading?: boolean;
}

export function RefreshButton({ onClick, loading }: LoadButtonProps) {
  return (
    <button type="button" className="tp-btn" disabled={Boolean(loading)} onClick={() => onClick?.()}>
      <RefreshIcon />
      <span>Refresh</span>
    </button>
  );
}

export function GetButton({ onClick, loading }: LoadButtonProps) {
  return (
    <button type="button" className="tp-btn" disabled={Boolean(loading)} onClick={() => onClick?.()}>
      <ArrowIcon />
      <span>Get</span>
    </button>
  );
}

export function MetricRow({ label, value, className }: { label: ReactNode; value?: ReactNode; className?: string }) {
  const shown = value === undefined || value === null || value === "" ? "—" : value;
  return (
    <div className="tp-metric-row">
      <span className="tp-metric-label">{label}</span>
      <span className={className ? `tp-metric-value ${className}` : "tp-metric-value"}>{shown}</span>
    </div>
  );
}
