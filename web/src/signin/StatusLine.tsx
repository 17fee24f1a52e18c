export interface Status {
  tone: "" | "ok" | "warn" | "bad";
  text: string;
}

export const NO_STATUS: Status = { tone: "", text: "" };

/** One status line under a test button; its tone colours it. */
export function StatusLine({ status, testId }: { status: Status; testId?: string }) {
  if (!status.text) return null;
  return (
    <div className={`qm-status-line${status.tone ? ` ${status.tone}` : ""}`} data-testid={testId} role="status">
      {status.text}
    </div>
  );
}
