// The tick map of the market views and what it knows about the age of each row.
import { MAX_SYMBOLS } from "./limits";
import { normalizeMarketTick, type MarketTick, type TickMap } from "./marketTick";

export const OMS_FLUSH_MS = 250;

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
    if (!old && this.ticks.size >= MAX_SYMBOLS) return false;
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
