// Shapes of the PMEX market stream's messages and of the gateway records the terminal
// reads flag by flag. Quotes are kept whole: the workbench shows the gateway's fields.
import { z } from "zod";

import { jsonRecord, onFirstUse } from "../lib/schema";
import { isRecord } from "../services/values";
import type { Row } from "./rules";

export type StreamMessage =
  { kind: "tick"; symbol: string; quote: Row } | { kind: "status"; status: string; error: string | null } | { kind: "ignored" };

// A thousand ticks a second: told by one look at the record, which is kept as sent (no copy).
const tick = z.custom<Row>((r) => isRecord(r) && r.type === "tick" && typeof r.symbol === "string" && r.symbol !== "");

const status = onFirstUse(() =>
  z.looseObject({
    type: z.literal("WS_STATUS"),
    status: z.string().min(1).catch("closed"),
    error: z.string().nullable().catch(null),
  }),
);

export const streamMessageSchema = onFirstUse(() =>
  z
    .union([
      tick.transform((quote): StreamMessage => ({ kind: "tick", symbol: String(quote.symbol), quote })),
      status.transform((s): StreamMessage => ({ kind: "status", status: s.status, error: s.error })),
    ])
    .catch({ kind: "ignored" }),
);

/** A gateway answer that says it refused: an object whose `success` is false. */
export const refusedAnswerSchema = onFirstUse(() =>
  z
    .looseObject({ success: z.literal(false) })
    .transform(() => true)
    .catch(false),
);

/** A record, or nothing for any other answer. */
export const recordOrNothing = onFirstUse(() => jsonRecord.nullable().catch(null));

/** The account block of a dashboard answer (`account`, else `account_info`); {} when none. */
export const dashboardAccountSchema = onFirstUse(() =>
  z
    .looseObject({ account: z.unknown().optional(), account_info: z.unknown().optional() })
    .transform((d) => recordOrNothing.parse(d.account ?? d.account_info) ?? {})
    .catch({}),
);
