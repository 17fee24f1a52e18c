// The market-data feed socket of one view: connects, folds every message into the quote
// map, reconnects with back-off and tells the view at most every 200 ms that the map moved.
import { feedReconnectDelay } from "./backoff";
import { mergeFeedUpdate, normalizeFeedMessage, type FeedQuote } from "./feedMessages";
import type { FeedStatus } from "./status";

export const FEED_FLUSH_MS = 200;
/** Frames longer than this are no feed message; they are dropped unread. */
export const MAX_FEED_FRAME_CHARS = 64 * 1024;
/** Most symbols one map keeps; messages for further symbols are dropped. */
export const MAX_FEED_SYMBOLS = 20_000;

export type QuoteMap = Map<string, FeedQuote>;

export interface FeedSnapshot {
  version: number;
  feedStatus: FeedStatus;
  error: string | null;
  feedUrl: string;
  symbolCount: number;
}

type SocketLike = Pick<WebSocket, "close"> & {
  onopen: ((ev: Event) => unknown) | null;
  onmessage: ((ev: MessageEvent) => unknown) | null;
  onerror: ((ev: Event) => unknown) | null;
  onclose: ((ev: CloseEvent) => unknown) | null;
};

export type SocketFactory = (url: string) => SocketLike;

const defaultFactory: SocketFactory = (url) => new WebSocket(url);

function errorMessage(e: unknown): string {
  if (e instanceof Error && e.message) return e.message;
  return String(e);
}

function frameText(data: unknown): string | null {
  if (typeof data === "string") return data;
  if (data instanceof ArrayBuffer) return new TextDecoder().decode(data);
  if (ArrayBuffer.isView(data)) return new TextDecoder().decode(data);
  // Blobs would need an asynchronous read; the feed sends text.
  return null;
}

/** One connection run; `stop` ends it for good. */
export class MarketFeedRun {
  status: FeedStatus = "connecting";
  error: string | null = null;
  attempts = 0;
  /** The wait before the last reconnect scheduled, in milliseconds. */
  lastDelay: number | null = null;
  private socket: SocketLike | null = null;
  private flushTimer: ReturnType<typeof setInterval> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private ended = false;
  private dirty = true;
  private version = 0;
  private symbolCount = 0;
  private published: FeedSnapshot | null = null;

  constructor(
    readonly quotes: QuoteMap,
    readonly url: string,
    private readonly marketCode: string,
    private readonly onFlush: (snapshot: FeedSnapshot) => void,
    private readonly factory: SocketFactory = defaultFactory,
  ) {}

  snapshot(): FeedSnapshot {
    return {
      version: this.version,
      feedStatus: this.status,
      error: this.error,
      feedUrl: this.url,
      symbolCount: this.symbolCount,
    };
  }

  start(): void {
    this.flushTimer = setInterval(() => this.flush(), FEED_FLUSH_MS);
    this.connect();
  }

  stop(): void {
    if (this.ended) return;
    this.ended = true;
    if (this.flushTimer !== null) clearInterval(this.flushTimer);
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.flushTimer = this.retryTimer = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
      try {
        socket.close();
      } catch {
        // Closing a socket that never opened may throw; it is gone either way.
      }
    }
  }

  flush(): void {
    if (this.ended) return;
    if (this.dirty) {
      this.dirty = false;
      this.symbolCount = this.quotes.size;
      this.version++;
    }
    const next = this.snapshot();
    const last = this.published;
    if (
      last &&
      last.version === next.version &&
      last.feedStatus === next.feedStatus &&
      last.error === next.error &&
      last.symbolCount === next.symbolCount
    ) {
      return;
    }
    this.published = next;
    this.onFlush(next);
  }

  private connect(): void {
    if (this.ended) return;
    this.status = "connecting";
    let socket: SocketLike;
    try {
      socket = this.factory(this.url);
    } catch (e) {
      this.error = errorMessage(e);
      this.status = "error";
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.ended || this.socket !== socket) return;
      this.attempts = 0;
      this.status = "live";
      this.error = null;
    };
    socket.onmessage = (ev) => {
      if (this.ended || this.socket !== socket) return;
      this.receive(ev.data);
    };
    socket.onerror = () => {
      if (this.ended || this.socket !== socket) return;
      this.error = `Feed socket error · ${this.url}`;
      this.status = "error";
    };
    socket.onclose = () => {
      if (this.ended || this.socket !== socket) return;
      this.socket = null;
      this.status = "closed";
      this.scheduleReconnect();
    };
  }

  receive(data: unknown): void {
    const text = frameText(data);
    if (text === null || text.length > MAX_FEED_FRAME_CHARS) return;
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    const update = normalizeFeedMessage(message, this.marketCode);
    if (!update) return;
    const old = this.quotes.get(update.symbol);
    if (!old && this.quotes.size >= MAX_FEED_SYMBOLS) return;
    this.quotes.set(update.symbol, mergeFeedUpdate(old, update));
    this.dirty = true;
    this.status = "live";
    this.error = null;
  }

  private scheduleReconnect(): void {
    if (this.ended) return;
    const delay = feedReconnectDelay(this.attempts);
    this.lastDelay = delay;
    this.attempts++;
    this.status = "connecting";
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.connect();
    }, delay);
  }
}
