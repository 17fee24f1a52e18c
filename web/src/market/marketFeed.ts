// The market-data feed socket, an adapter of the window's quote store: connects, folds
// every message into the feed's rows there, reconnects with back-off. The store's flush
// clock (at least every 200 ms) is what tells the views; a status move rides on it too.
import { feedReconnectDelay } from "./backoff";
import { mergeFeedUpdate, normalizeFeedMessage } from "./feedMessages";
import type { MarketTick } from "./marketTick";
import type { HeldStream, QuoteStore, SourceRecords } from "./quoteStore";
import type { MarketStatus } from "./status";

export const FEED_FLUSH_MS = 200;
/** Frames longer than this are no feed message; they are dropped unread. */
export const MAX_FEED_FRAME_CHARS = 64 * 1024;
/** The feed's rows in the window's store: kept apart, as only Market Watch reads them. */
export const FEED_SOURCE = "feed";

/** The feed's rows of the window, the same object for its life. */
export const feedQuotes = (store: Pick<QuoteStore, "records">): SourceRecords<MarketTick> =>
  store.records<MarketTick>(FEED_SOURCE, { flushMs: FEED_FLUSH_MS });

export interface FeedState {
  status: MarketStatus;
  error: string | null;
  url: string;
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
export class MarketFeedRun implements HeldStream {
  readonly started = Promise.resolve();
  status: MarketStatus = "connecting";
  error: string | null = null;
  attempts = 0;
  /** The wait before the last reconnect scheduled, in milliseconds. */
  lastDelay: number | null = null;
  private socket: SocketLike | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private ended = false;
  private readonly rows: SourceRecords<MarketTick>;

  constructor(
    private readonly store: Pick<QuoteStore, "records" | "touch">,
    readonly url: string,
    private readonly marketCode: string,
    private readonly factory: SocketFactory = defaultFactory,
  ) {
    this.rows = feedQuotes(store);
  }

  get quotes(): ReadonlyMap<string, MarketTick> {
    return this.rows.records;
  }

  state(): FeedState {
    return { status: this.status, error: this.error, url: this.url };
  }

  start(): void {
    this.connect();
  }

  stop(): void {
    if (this.ended) return;
    this.ended = true;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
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

  /** Status and error move together; the views hear of it at the next flush. */
  private set(status: MarketStatus, error: string | null = this.error): void {
    if (status === this.status && error === this.error) return;
    this.status = status;
    this.error = error;
    this.store.touch();
  }

  private connect(): void {
    if (this.ended) return;
    this.set("connecting");
    let socket: SocketLike;
    try {
      socket = this.factory(this.url);
    } catch (e) {
      this.set("error", errorMessage(e));
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.ended || this.socket !== socket) return;
      this.attempts = 0;
      this.set("live", null);
    };
    socket.onmessage = (ev) => {
      if (this.ended || this.socket !== socket) return;
      this.receive(ev.data);
    };
    socket.onerror = () => {
      if (this.ended || this.socket !== socket) return;
      this.set("error", `Feed socket error · ${this.url}`);
    };
    socket.onclose = () => {
      if (this.ended || this.socket !== socket) return;
      this.socket = null;
      this.set("closed");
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
    // The store keeps at most its cap of symbols; a row it refused stays refused.
    this.rows.put(update.symbol, mergeFeedUpdate(this.rows.records.get(update.symbol), update));
    this.set("live", null);
  }

  private scheduleReconnect(): void {
    if (this.ended) return;
    const delay = feedReconnectDelay(this.attempts);
    this.lastDelay = delay;
    this.attempts++;
    this.set("connecting");
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.connect();
    }, delay);
  }
}
