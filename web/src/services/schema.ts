// Shapes of the server answers the services themselves read: the OMS account list and
// the PMEX gateway's error bodies and browser sign-in answer. Everything else is handed
// on as it came.
import { z } from "zod";

import { jsonRecord, onFirstUse, parsed } from "../lib/schema";
import { firstPresent, present, type JsonRecord } from "./values";

// Engine replies.

const anyValue = z.unknown().optional();
const recordOrNone = onFirstUse(() => jsonRecord.optional().catch(undefined));
const textOrNull = z.string().nullable().catch(null);

/** The engine's error code of a reply body: `error.code`, else `error.type`, else `code`; null when none. */
export const engineErrorCodeSchema = onFirstUse(() =>
  z
    .looseObject({ error: recordOrNone, code: anyValue })
    .transform((b) => {
      const code = [b.error?.code, b.error?.type, b.code].find(present);
      return code === undefined ? null : String(code);
    })
    .catch(null),
);

export const engineHealthBodySchema = onFirstUse(() =>
  z
    .looseObject({ status: anyValue })
    .transform((b) => b.status === "ok")
    .catch(false),
);

/** A gateway's state: its text, or a record with `state` (else `status`) and `reason`. */
const gatewayStateSchema = onFirstUse(() =>
  z
    .union([
      z.string().transform((state) => ({ state, reason: null })),
      z.looseObject({ state: textOrNull, status: textOrNull, reason: textOrNull }).transform((g) => ({
        state: g.state ?? g.status,
        reason: g.reason,
      })),
    ])
    .catch({ state: null, reason: null }),
);

export const engineReadyBodySchema = onFirstUse(() =>
  z
    .looseObject({
      ready: z.boolean().catch(false),
      tgw: gatewayStateSchema,
      mdgw: gatewayStateSchema,
    })
    .nullable()
    .catch(null),
);

const blockText = z.string().min(1).nullable().catch(null);

/** The trading-status body: whether orders may go out, else why not (`block`, else `reason`). */
export const tradingStatusBodySchema = onFirstUse(() =>
  z
    .looseObject({ tradable: z.boolean().catch(false), permission: z.boolean().catch(false), block: blockText, reason: blockText })
    .catch({ tradable: false, permission: false, block: null, reason: null }),
);

/** One account entry of the server, flattened, with its display name and client code. */
export type AccountRecord = JsonRecord & {
  accountCode?: string;
  accountName?: unknown;
  clientCode?: unknown;
};

// The server sends an entry flat or as {account, profile}; its keys stay in the order sent,
// since the accounts table shows them as columns.
export const accountEntrySchema = onFirstUse(() =>
  jsonRecord.catch({}).transform((e): AccountRecord => {
    const account = parsed(jsonRecord, e.account);
    const profile = parsed(jsonRecord, e.profile) ?? {};
    return {
      ...(account ?? e),
      accountName: firstPresent(account?.accountName, e.accountName, e.label),
      clientCode: firstPresent(account?.clientCode, e.clientCode, profile.clientCode),
    };
  }),
);

/** The entries of an accounts answer; an answer without an `accounts` list has none. */
export const accountListSchema = onFirstUse(() =>
  z
    .looseObject({ accounts: z.array(z.unknown()) })
    .transform((list) => list.accounts)
    .catch([]),
);

/** A failed call's body: its text is the first of these that is given. */
export const pmexErrorBodySchema = onFirstUse(() =>
  z
    .looseObject({
      error: z.union([z.string(), jsonRecord]).optional().catch(undefined),
      detail: anyValue,
      message: anyValue,
    })
    .transform((b) => ({
      error: b.error,
      errorMessage: typeof b.error === "object" ? b.error.message : undefined,
      detailMessage: recordOrNone.parse(b.detail)?.message,
      detail: b.detail,
      message: b.message,
    }))
    .catch({ error: undefined, errorMessage: undefined, detailMessage: undefined, detail: undefined, message: undefined }),
);

/** The gateway's sign-in answer: its session token and whatever else it tells. */
export const pmexLoginAnswerSchema = onFirstUse(() => z.looseObject({ token: z.string().min(1) }));
