// One OMS account report as a generic table, with CSV and PDF export.
import { useEffect, useState } from "react";

import { AccountPicker } from "../accounts";
import { useAppSelector, useAppStore } from "../app/store";
import { jsonPreview, redactValue } from "../accountsCommon";
import { errorText } from "../format";
import { BusyButton } from "../orders/BusyButton";
import { useAccountLoad, type AccountContext } from "../panelKit";
import { exportReport, readReportAccess, readReportData, useServices, type ExportKind, type Services } from "../services";
import { FlashBox, PanelLoadNote, type Flash } from "../table";
import { JSON_LIMIT, REPORT_TYPES, ROW_LIMIT, accessLine, exportFlash, reportCell, reportColumns, reportRows } from "./model";
import "./reports.css";

async function loadReport({ code }: AccountContext, { oms }: Services, reportType: string) {
  const access = await readReportAccess(oms, code, reportType);
  const answer = redactValue(await readReportData(oms, { accountCode: code, activeTab: reportType, filter: {} }));
  return { access, answer };
}

export function Reports() {
  const { patch } = useAppStore();
  const reportType = useAppSelector((s) => s.reportType);
  const { oms } = useServices();
  const report = useAccountLoad((account, services) => loadReport(account, services, reportType), [reportType]);
  const [choice, setChoice] = useState(reportType);
  const [flash, setFlash] = useState<Flash | null>(null);
  useEffect(() => setChoice(reportType), [reportType]);

  if (report.loading || report.error || !report.data) return <PanelLoadNote loading={report.loading} error={report.error} />;
  const { account, data } = report.data;
  if (account.code === null || data === null) return <p className="reports-note">No entitled account.</p>;
  const accountCode = account.code;

  const reloadWith = (next: Flash | null) => {
    setFlash(next);
    report.reload();
  };
  const load = () => {
    setFlash(null);
    if (choice === reportType) report.reload();
    else patch({ reportType: choice });
  };
  const exportAs = async (kind: ExportKind) => {
    try {
      const result = await exportReport(oms, kind, { accountCode, activeTab: reportType, filter: {}, reportType });
      reloadWith(exportFlash(result));
    } catch (e) {
      reloadWith({ ok: false, text: errorText(e) });
    }
  };

  const rows = reportRows(data.answer, reportType);
  const columns = reportColumns(rows);
  const access = data.access.ok ? { ok: true } : { ok: false, error: data.access.error };

  return (
    <div className="reports-panel">
      <FlashBox flash={flash} />
      <AccountPicker accounts={account.accounts} code={accountCode} onChange={(code: string) => patch({ selectedAccountCode: code })} />
      <div className="form-row">
        <label>
          Report
          <select value={choice} onChange={(e) => setChoice(e.target.value)}>
            {REPORT_TYPES.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
        </label>
        <button type="button" onClick={load}>
          Load
        </button>
        <BusyButton loadingText="Exporting…" onClick={() => exportAs("csv")}>
          Export CSV
        </BusyButton>
        <BusyButton loadingText="Exporting…" onClick={() => exportAs("pdf")}>
          Export PDF
        </BusyButton>
      </div>
      <p className="reports-note">{accessLine(access, data.answer, rows.length)}</p>
      {rows.length > 0 ? (
        <div className="reports-table-wrap">
          <table className="reports-table">
            <thead>
              <tr>
                {columns.map((c) => (
                  <th key={c}>{c}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.slice(0, ROW_LIMIT).map((row, i) => (
                <tr key={i}>
                  {columns.map((c) => (
                    <td key={c}>{reportCell(row, c)}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : (
        <pre className="reports-json">{jsonPreview(data.answer, JSON_LIMIT)}</pre>
      )}
    </div>
  );
}
