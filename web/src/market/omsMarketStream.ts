// The OMS event stream and its REST refresh, adapters of the window's quote store behind
// the Markets board: ticks of the native stream, a REST refresh every 3 s (nothing
// restarts the stream when it ends), and in design mode the design moves instead.
// Messages only write into the store; its flush is the one thing that makes a view render.
import { listen, type UnlistenFn } from "../shell";
import type { Services } from "../services";
import { marketSnapshotPath, snapshotList } from "./board";
import { DESIGN_MOVES_KEY, startDesignMoves } from "./designMoves";
import type { HeldStream, QuoteStore } from "./quoteStore";
import { OmsStreamMessage } from "./schemas";
import type { MarketStatus } from "./status";

export { OMS_FLUSH_MS } from "./tickStore";

export const OMS_REFRESH_MS = 3_000;

export interface OmsRunOptions {
  serverUrl: string;
  marketCode: string;
  /** Design-mode services have no stream behind them: the run holds the design moves. */
  services: Pick<Services, "live" | "oms" | "invoke">;
  random?: () => number;
}

type RunStore = Pick<QuoteStore, "put" | "putAsOf" | "nextStamp" | "touch" | "hold" | "quotes" | "setRow" | "flushNow">;

function statusFromRelay(message: { status?: unknown; state?: unknown; data?: unknown }): MarketStatus {
  const data = OmsStreamMessage.parse(message.data);
  const raw = message.status ?? message.state ?? data.status;
  const text = (raw === undefined || raw === null ? "" : String(raw)).toLowerCase();
  if (text.includes("live")) return "live";
  if (text.includes("stale")) return "stale";
  if (text.includes("unavail")) return "error";
  return "live";
}

const hasSymbol = (value: unknown): boolean => OmsStreamMessage.parse(value).symbol !== undefined;

/** One run of the store: from a change of enabled, server or market to the next. */
export class OmsMarketRun implements HeldStream {
  readonly started = Promise.resolve();
  private state: MarketStatus;
  private ended = false;
  private readonly design: boolean;
  private readonly timers: ReturnType<typeof setInterval>[] = [];
  private unlisten: UnlistenFn | null = null;
  private releaseStream: (() => void) | null = null;
  private refreshing = false;

  constructor(
    private readonly store: RunStore,
    private readonly options: OmsRunOptions,
  ) {
    this.design = !options.services.live;
    this.state = this.design ? "live" : "connecting";
  }

  get status(): MarketStatus {
    return this.state;
  }

  /** The views hear of a new status at the next flush. */
  private move(next: MarketStatus): void {
    if (next === this.state) return;
    this.state = next;
    this.store.touch();
  }

  get current(): boolean {
    return !this.ended;
  }

  start(): void {
    if (this.design) {
      const { oms } = this.options.services;
      const { marketCode, random } = this.options;
      this.releaseStream = this.store.hold(DESIGN_MOVES_KEY, () => startDesignMoves(this.store, oms, marketCode, random)).release;
      return;
    }
    this.timers.push(setInterval(() => void this.refresh(), OMS_REFRESH_MS));
    void this.startStream();
  }

  stop(): void {
    if (this.ended) return;
    this.ended = true;
    for (const t of this.timers) clearInterval(t);
    this.timers.length = 0;
    try {
      this.unlisten?.();
    } catch {
      // Unsubscribing can fail once the window is closing; nothing is left to do.
    }
    this.unlisten = null;
    this.releaseStream?.();
    this.releaseStream = null;
  }

  /** One "oms-sse" payload. */
  handle(payload: unknown): void {
    if (this.ended) return;
    const message = OmsStreamMessage.parse(payload);
    const type = message.type;
    if (type === "SSE_STATUS") {
      this.move(message.status === undefined || message.status === null ? "idle" : String(message.status));
    } else if (type === "RELAY_STATUS") {
      this.move(statusFromRelay(message));
    } else if (type === "HEARTBEAT") {
      if (this.status === "connecting") this.move("live");
    } else if (type === "FEED" || message.symbol !== undefined || hasSymbol(message.data)) {
      const source = message.data !== undefined ? message.data : payload;
      this.store.put(source, this.options.marketCode);
      if (this.status === "connecting" || this.status === "idle") this.move("live");
    }
  }

  async refresh(): Promise<void> {
    // A slow server gets one request at a time rather than a pile of them.
    if (this.ended || this.refreshing) return;
    this.refreshing = true;
    const stamp = this.store.nextStamp();
    try {
      const result = await this.options.services.oms.tryRequest("GET", marketSnapshotPath(this.options.marketCode));
      if (this.ended || !result.ok || result.body === undefined || result.body === null) return;
      let merged = false;
      for (const key of ["ticks", "topMovers"]) {
        for (const tick of snapshotList(result.body, key)) {
          if (this.store.putAsOf(tick, this.options.marketCode, stamp)) merged = true;
        }
      }
      if (merged) {
        if (this.status === "error" || this.status === "closed") this.move("live");
      }
    } finally {
      this.refreshing = false;
    }
  }

  private async startStream(): Promise<void> {
    let unlisten: UnlistenFn;
    try {
      unlisten = await listen("oms-sse", (event) => this.handle(event.payload ?? {}));
    } catch {
      if (!this.ended) this.move("error");
      return;
    }
    if (this.ended) {
      unlisten();
      return;
    }
    this.unlisten = unlisten;
    const { invoke } = this.options.services;
    const { serverUrl } = this.options;
    // Native runs a stream's starts and stops in the order they were sent.
    const held = this.store.hold(`oms-sse ${serverUrl}`, () => ({
      started: invoke("oms_sse_start", { serverUrl, symbols: "*" }),
      stop: () => void invoke("oms_sse_stop").catch(() => undefined),
    }));
    this.releaseStream = held.release;
    try {
      await held.started;
    } catch {
      if (!this.ended) this.move("error");
    }
  }
}
