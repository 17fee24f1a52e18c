// The order workbench's form, the request it builds and the check that gates placing.
import { PMEX_MAGIC, type PmexOrderRequest } from "../services/pmexGateway";
import { finiteNumber, isRecord, typedNumber } from "../services/values";

export type OrderMode = "MARKET" | "LIMIT" | "STOP" | "STOP_LIMIT" | "ONE_CLICK" | "TICKS" | "DEPTH";
export type Side = "BUY" | "SELL";

export const ORDER_MODES: ReadonlyArray<{ key: OrderMode; icon: string; label: string }> = [
  { key: "MARKET", icon: "↝", label: "Exchange Execution" },
  { key: "LIMIT", icon: "↘", label: "Limit Order" },
  { key: "STOP", icon: "↗", label: "Stop Order" },
  { key: "STOP_LIMIT", icon: "⇅", label: "Stop Limit Order" },
  { key: "ONE_CLICK", icon: "☝", label: "One Click Trading" },
  { key: "TICKS", icon: "⌁", label: "Tick Chart" },
  { key: "DEPTH", icon: "⠿", label: "Depth of Market" },
];

const PENDING: ReadonlySet<OrderMode> = new Set(["LIMIT", "STOP", "STOP_LIMIT"]);
export const isPendingMode = (mode: OrderMode) => PENDING.has(mode);
export const DEFAULT_COMMENT = "Quill Moor PMEX";

export interface OrderForm {
  side: Side;
  volume: string;
  price: string;
  stopLimit: string;
  sl: string;
  tp: string;
  deviation: string;
  fill: string;
  timePolicy: string;
  comment: string;
}

export const initialForm = (side: Side = "BUY"): OrderForm => ({
  side,
  volume: "1",
  price: "",
  stopLimit: "",
  sl: "",
  tp: "",
  deviation: "20",
  fill: "RETURN",
  timePolicy: "GTC",
  comment: "",
});

const priceOrNull = (text: string): number | null => {
  const n = typedNumber(text);
  return n !== undefined && n !== 0 ? n : null;
};

/** The gateway request for the form; TICKS trades at market like MARKET does. */
export function buildOrderRequest(
  symbol: string,
  mode: OrderMode,
  form: OrderForm,
  side: Side = form.side,
  oneClick = false,
): PmexOrderRequest {
  const pending = !oneClick && isPendingMode(mode);
  const volume = typedNumber(form.volume);
  return {
    symbol,
    action: side,
    order_type: pending ? `${side}_${mode}` : "MARKET",
    volume: volume ?? null,
    price: pending ? priceOrNull(form.price) : null,
    stop_limit: pending && mode === "STOP_LIMIT" ? priceOrNull(form.stopLimit) : null,
    sl: priceOrNull(form.sl),
    tp: priceOrNull(form.tp),
    deviation: typedNumber(form.deviation) ?? 0,
    magic: PMEX_MAGIC,
    comment: form.comment.trim() || DEFAULT_COMMENT,
    type_time: form.timePolicy,
    type_filling: form.fill,
  };
}

/** The volume step a gateway symbol record states (`volume_step`), or null. */
export function volumeStepOf(record: unknown): number | null {
  const step = isRecord(record) ? finiteNumber(record.volume_step) : undefined;
  return step !== undefined && step > 0 ? step : null;
}

// Typed decimals are not exact in binary: 0.3 / 0.1 is 2.9999999999999996.
const STEP_TOLERANCE = 1e-9;

/** Why the volume cannot go to the gateway, or null when it can. */
export function volumeProblem(text: string, step: number | null): string | null {
  const volume = typedNumber(text);
  if (volume === undefined || volume <= 0) return "Enter a volume above 0.";
  if (step === null) return null;
  const steps = volume / step;
  if (Math.abs(steps - Math.round(steps)) > STEP_TOLERANCE * Math.max(1, steps)) return `Volume must be a multiple of ${step}.`;
  return null;
}

export function placeLabel(mode: OrderMode, side: Side): string {
  return isPendingMode(mode) ? `Place ${side} ${mode.replace("_", " ")}` : `Place ${side}`;
}

/** Which gateway call a placement uses. */
export const placesPending = (mode: OrderMode, oneClick: boolean) => !oneClick && isPendingMode(mode);

export interface HeldCheck {
  request: PmexOrderRequest;
  answer: unknown;
}

/**
 * Gates Place on a check of the form as it stands: every edit moves the version on, and
 * a check answer for an older version is dropped instead of held.
 */
export function createCheckGate() {
  let version = 0;
  let held: HeldCheck | null = null;
  return {
    /** The form, mode or symbol changed. */
    edit(): void {
      version++;
      held = null;
    },
    /** Starts a check; the returned function holds its answer when the form is unchanged. */
    begin(request: PmexOrderRequest): (answer: unknown) => boolean {
      const at = version;
      return (answer) => {
        if (at !== version) return false;
        held = { request, answer };
        return true;
      };
    },
    drop(): void {
      held = null;
    },
    held: (): HeldCheck | null => held,
  };
}

export type CheckGate = ReturnType<typeof createCheckGate>;
