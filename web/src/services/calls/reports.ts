// Account reports: access, data and file exports.
import type { OmsApi, OmsDownloadResult, OmsTryResult } from "../facade";

const REPORTS = "/api/oms/reports";

export type ExportKind = "csv" | "pdf";

export function readReportAccess(oms: OmsApi, accountCode: string | null, reportType: string): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${REPORTS}/access`, { accountCode, reportType });
}

export interface ReportQuery {
  accountCode: string | null;
  activeTab: string;
  filter: Record<string, unknown>;
}

export function readReportData(oms: OmsApi, query: ReportQuery): Promise<unknown> {
  return oms.request<unknown>("POST", `${REPORTS}/data`, query);
}

export function exportReport(oms: OmsApi, kind: ExportKind, body: Record<string, unknown>): Promise<OmsDownloadResult> {
  return oms.download("POST", kind === "csv" ? `${REPORTS}/export` : `${REPORTS}/export-pdf`, body);
}
