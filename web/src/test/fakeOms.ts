// A fake OMS behind the page's bridge for panel tests: answers `oms_request` and
// `oms_download` from a route table and keeps a request log (method, path, query, body as
// sent), so a test can check exactly what a panel asked for.
import type { OmsDownloadResult, OmsRequestResult } from "../services";
import { installFakeIpc, type FakeIpc } from "./fakeIpc";

export interface LoggedRequest {
  cmd: "oms_request" | "oms_download";
  method: string;
  /** The path without its query. */
  path: string;
  /** The query as a plain record ({} when none). */
  query: Record<string, string>;
  /** The raw path as sent, query included. */
  fullPath: string;
  body: unknown;
  serverUrl: unknown;
}

/** One answer: an HTTP status and body, an auth error, or a rejection text. */
export type FakeAnswer =
  | { status?: number; body?: unknown; authError?: string | null }
  | { reject: string }
  | { download: { ok: boolean; filename?: string | null; error?: string | null; status?: number } };

export type Route = FakeAnswer | ((req: LoggedRequest) => FakeAnswer | Promise<FakeAnswer>);

export interface FakeOms {
  ipc: FakeIpc;
  log: LoggedRequest[];
  /** Requests whose path starts with the given prefix (all when omitted). */
  requests(prefix?: string): LoggedRequest[];
  /** Sets the answer of "METHOD /path" (the path without query). */
  route(key: string, answer: Route): void;
  /** Holds every answer until `release` is called. */
  hold(): void;
  release(): void;
}

export const FAKE_SERVER_URL = "http://127.0.0.1:18443";

export function installFakeOms(routes: Record<string, Route> = {}): FakeOms {
  const ipc = installFakeIpc();
  const table = new Map<string, Route>(Object.entries(routes));
  const log: LoggedRequest[] = [];
  let gate: Promise<void> | null = null;
  let open: (() => void) | null = null;

  const answer = async (cmd: LoggedRequest["cmd"], args: Record<string, unknown>): Promise<FakeAnswer> => {
    const fullPath = String(args.path ?? "");
    const url = new URL(fullPath, "http://oms.test");
    const req: LoggedRequest = {
      cmd,
      method: String(args.method ?? ""),
      path: url.pathname,
      query: Object.fromEntries(url.searchParams.entries()),
      fullPath,
      body: args.body,
      serverUrl: args.serverUrl,
    };
    log.push(req);
    if (gate) await gate;
    const route = table.get(`${req.method.toUpperCase()} ${req.path}`);
    const a: FakeAnswer =
      route === undefined
        ? { status: 404, body: { message: `No route ${req.method} ${req.path}` } }
        : typeof route === "function"
          ? await route(req)
          : route;
    if ("reject" in a) throw new Error(a.reject);
    return a;
  };

  ipc.on("oms_request", async (msg): Promise<OmsRequestResult> => {
    const a = await answer("oms_request", msg.args);
    if ("download" in a || "reject" in a) throw new Error("route answers downloads only");
    const status = a.status ?? 200;
    return { ok: status >= 200 && status < 300, status, body: a.body ?? null, authError: a.authError ?? null };
  });
  ipc.on("oms_download", async (msg): Promise<OmsDownloadResult> => {
    const a = await answer("oms_download", msg.args);
    const d = "download" in a ? a.download : { ok: false, error: "Download failed (404)" };
    return {
      ok: d.ok,
      status: d.status ?? (d.ok ? 200 : 500),
      contentType: d.ok ? "text/csv" : null,
      filename: d.filename ?? null,
      base64: d.ok ? "YQ==" : null,
      error: d.ok ? null : (d.error ?? null),
      authError: null,
    };
  });

  return {
    ipc,
    log,
    requests: (prefix = "") => log.filter((r) => r.path.startsWith(prefix)),
    route: (key, value) => void table.set(key, value),
    hold() {
      if (!gate) gate = new Promise((r) => (open = r));
    },
    release() {
      open?.();
      gate = null;
      open = null;
    },
  };
}
