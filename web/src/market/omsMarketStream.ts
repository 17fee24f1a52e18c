// The live tick map behind the Markets board: the OMS event stream through native code,
// a REST refresh every 3 s (nothing restarts the stream when it ends), and in design mode
// a few random moves instead. Messages only write into the map; the 250 ms flush is the
// one thing that makes the view render.
import { listen, type UnlistenFn } from "../shell";
import type { Services } from "../services";
import { isRecord, round4 } from "./numbers";
import { normalizeMarketTick, type MarketTick, type TickMap } from "./marketTick";
import { marketSnapshotPath, snapshotList } from "./board";
import { sseRelease, sseStart } from "./sseSerial";
import type { MarketStreamStatus } from "./status";

export const OMS_FLUSH_MS = 250;
export const OMS_REFRESH_MS = 3_000;
export const DESIGN_MOVE_MS = 900;
export const DESIGN_MOVES = 4;
export const DESIGN_JITTER = 0.0015;
/** Most symbols one map keeps; ticks of further symbols are dropped. */
export const MAX_TICK_SYMBOLS = 20_000;

/**
 * The map of one view and what it knows about the age of each row: every write takes a
 * stamp from one counter, and a REST answer carries the stamp of the moment it was asked
 * for, so an answer that was in flight while newer ticks arrived never overwrites them.
 */
export class MarketTickStore {
  readonly ticks: TickMap = new Map();
  dirty = false;
  private clock = 0;
  private readonly stamps = new Map<string, number>();

  /** A stamp for a request about to be sent. */
  nextStamp(): number {
    return ++this.clock;
  }

  /** Merges a tick that is news as of now (a stream message, a seed, a design move). */
  mergeLive(source: unknown, marketCode: string): boolean {
    return this.put(normalizeMarketTick(source, marketCode), this.nextStamp());
  }

  /** Merges a tick of an answer asked for at `stamp`; newer rows keep their fields. */
  mergeAsOf(source: unknown, marketCode: string, stamp: number): boolean {
    return this.put(normalizeMarketTick(source, marketCode), stamp);
  }

  /** Replaces a row outright (design moves). */
  setRow(tick: MarketTick): void {
    this.ticks.set(tick.symbol, tick);
    this.stamps.set(tick.symbol, this.nextStamp());
  }

  private put(tick: MarketTick | null, stamp: number): boolean {
    if (!tick) return false;
    const old = this.ticks.get(tick.symbol);
    if (!old && this.ticks.size >= MAX_TICK_SYMBOLS) return false;
    if (old && (this.stamps.get(tick.symbol) ?? 0) > stamp) {
      // Older than what the row shows: it may only fill fields the row lacks.
      this.ticks.set(tick.symbol, { ...old, ...tick, ...old });
    } else {
      this.ticks.set(tick.symbol, old ? { ...old, ...tick } : tick);
      this.stamps.set(tick.symbol, stamp);
    }
    return true;
  }
}

export interface OmsRunOptions {
  serverUrl: string;
  marketCode: string;
  /** Design-mode services have no stream behind them: the run moves prices itself. */
  services: Pick<Services, "live" | "oms" | "invoke">;
}

export interface OmsRunHooks {
  /** Called from the flush when the map changed or the status moved. */
  onFlush: (status: MarketStreamStatus, changed: boolean) => void;
  random?: () => number;
}

function statusFromRelay(message: Record<string, unknown>): MarketStreamStatus {
  const data = isRecord(message.data) ? message.data : {};
  const raw = message.status ?? message.state ?? data.status;
  const text = (raw === undefined || raw === null ? "" : String(raw)).toLowerCase();
  if (text.includes("live")) return "live";
  if (text.includes("stale")) return "stale";
  if (text.includes("unavail")) return "error";
  return "live";
}

function hasSymbol(value: unknown): boolean {
  return isRecord(value) && value.symbol !== undefined;
}

/** One run of the store: from a change of enabled, server or market to the next. */
export class OmsMarketRun {
  status: MarketStreamStatus;
  private ended = false;
  private readonly design: boolean;
  private readonly timers: ReturnType<typeof setInterval>[] = [];
  private unlisten: UnlistenFn | null = null;
  private refreshing = false;
  private published: MarketStreamStatus | null = null;
  private readonly random: () => number;

  constructor(
    private readonly store: MarketTickStore,
    private readonly options: OmsRunOptions,
    private readonly hooks: OmsRunHooks,
  ) {
    this.design = !options.services.live;
    this.status = this.design ? "live" : "connecting";
    this.random = hooks.random ?? Math.random;
  }

  get current(): boolean {
    return !this.ended;
  }

  start(): void {
    this.timers.push(setInterval(() => this.flush(), OMS_FLUSH_MS));
    if (this.design) {
      this.timers.push(setInterval(() => this.designMove(), DESIGN_MOVE_MS));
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
    if (!this.design) void sseRelease(this.options.services.invoke, this);
  }

  /** One "oms-sse" payload. */
  handle(payload: unknown): void {
    if (this.ended) return;
    const message = isRecord(payload) ? payload : {};
    const type = message.type;
    if (type === "SSE_STATUS") {
      this.status = message.status === undefined || message.status === null ? "idle" : String(message.status);
    } else if (type === "RELAY_STATUS") {
      this.status = statusFromRelay(message);
    } else if (type === "HEARTBEAT") {
      if (this.status === "connecting") this.status = "live";
    } else if (type === "FEED" || hasSymbol(message) || hasSymbol(message.data)) {
      const source = message.data !== undefined ? message.data : message;
      if (this.store.mergeLive(source, this.options.marketCode)) this.store.dirty = true;
      if (this.status === "connecting" || this.status === "idle") this.status = "live";
    }
  }

  flush(): void {
    if (this.ended) return;
    const changed = this.store.dirty;
    this.store.dirty = false;
    if (changed || this.status !== this.published) {
      this.published = this.status;
      this.hooks.onFlush(this.status, changed);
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
          if (this.store.mergeAsOf(tick, this.options.marketCode, stamp)) merged = true;
        }
      }
      if (merged) {
        this.store.dirty = true;
        if (this.status === "error" || this.status === "closed") this.status = "live";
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
      if (!this.ended) this.status = "error";
      return;
    }
    if (this.ended) {
      unlisten();
      return;
    }
    this.unlisten = unlisten;
    try {
      await sseStart(this.options.services.invoke, this, { serverUrl: this.options.serverUrl, symbols: "*" }, () => !this.ended);
    } catch {
      if (!this.ended) this.status = "error";
    }
  }

  private jitter(x: unknown): number {
    const n = Number(x);
    if (n === 0 || Number.isNaN(n)) return 0;
    return round4(n + n * DESIGN_JITTER * (this.random() * 2 - 1));
  }

  designMove(): void {
    if (this.ended) return;
    const rows = [...this.store.ticks.values()];
    if (rows.length === 0) return;
    const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
    for (let i = 0; i < Math.min(DESIGN_MOVES, rows.length); i++) {
      const row = this.store.ticks.get(rows[Math.floor(this.random() * rows.length)].symbol)!;
      const last = this.jitter(num(row.lastPrice) ?? num(row.bidPrice) ?? 10);
      const bid = this.jitter(Math.min(last, num(row.bidPrice) ?? last * 0.999));
      const ask = this.jitter(Math.max(last, num(row.askPrice) ?? last * 1.001));
      const open = num(row.open) ?? last;
      const change = round4(last - open);
      const changePercent = open === 0 ? 0 : round4((change / open) * 100);
      this.store.setRow({
        ...row,
        lastPrice: last,
        bidPrice: bid,
        askPrice: ask,
        open,
        change,
        changePercent,
        bidVolume: Math.max(1, Math.round((num(row.bidVolume) ?? 1000) * (0.9 + 0.2 * this.random()))),
        askVolume: Math.max(1, Math.round((num(row.askVolume) ?? 1000) * (0.9 + 0.2 * this.random()))),
        totalVolume: (num(row.totalVolume) ?? 0) + Math.round(50 + 400 * this.random()),
        high: Math.max(num(row.high) ?? last, last),
        low: Math.min(num(row.low) ?? last, last),
        average: round4(((num(row.average) ?? last) + last) / 2),
      });
    }
    this.store.dirty = true;
    this.status = "live";
  }
}
