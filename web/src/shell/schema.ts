// Shapes of what native code answers and sends: command answers the page reads and the
// window events' payloads. Every schema here takes any value: a field of the wrong type
// counts as absent, so a bad answer reads like an empty one instead of breaking a caller.
import { z } from "zod";

import { onFirstUse, textList } from "../lib/schema";

const flag = z.boolean().catch(false);
const status = z.number().catch(0);
const textOrNull = z.string().nullable().catch(null);
const optionalText = z.string().optional().catch(undefined);

/** A record or nothing: anything else reads as nothing. */
const orNothing = <T extends z.ZodType>(schema: T) => schema.nullable().catch(null);

export const omsRequestResultSchema = onFirstUse(() =>
  z
    .object({ ok: flag, status, body: z.unknown().optional(), authError: textOrNull })
    .transform((r) => ({ ...r, body: r.body ?? null }))
    .catch({ ok: false, status: 0, body: null, authError: null }),
);

export const omsDownloadResultSchema = onFirstUse(() =>
  z
    .object({
      ok: flag,
      status,
      contentType: textOrNull,
      filename: textOrNull,
      base64: textOrNull,
      error: textOrNull,
      authError: textOrNull,
    })
    .catch({ ok: false, status: 0, contentType: null, filename: null, base64: null, error: null, authError: null }),
);

// The user is kept and handed on whole (to undocked windows too): unknown keys stay.
export const clientUserSchema = onFirstUse(() =>
  z.looseObject({
    id: optionalText,
    username: optionalText,
    displayName: optionalText,
    role: optionalText,
    accountCodes: z
      .array(z.unknown())
      .transform((l) => l.map(String))
      .optional()
      .catch(undefined),
    permissions: z
      .array(z.unknown())
      .transform((l) => l.map(String))
      .optional()
      .catch(undefined),
  }),
);

export const omsSessionResultSchema = onFirstUse(() =>
  orNothing(
    z.looseObject({
      state: z.string().catch(""),
      user: orNothing(clientUserSchema),
      redirectTo: textOrNull,
      error: textOrNull,
    }),
  ),
);

export const omsLoginResultSchema = onFirstUse(() =>
  orNothing(
    z.looseObject({
      ok: flag,
      user: orNothing(clientUserSchema),
      redirectTo: textOrNull,
      error: textOrNull,
      errorCode: textOrNull,
      accounts: textList.optional(),
      permissions: textList.optional(),
      sessionId: optionalText,
      subject: optionalText,
      engineExpiry: z.number().optional().catch(undefined),
    }),
  ),
);

// Shown field by field on the settings page: the record stays whole.
export const omsHealthResultSchema = onFirstUse(() =>
  orNothing(
    z.looseObject({
      ok: flag,
      message: optionalText,
    }),
  ),
);

/** A PMEX gateway call: the gateway's answer body, handed on. */
export const pmexAnswerSchema = onFirstUse(() => orNothing(z.looseObject({ body: z.unknown().optional() })));

export const textOrNothing = z.string().nullable().catch(null);
export const anything = z.unknown();

// Window payloads and answers.

const coordinate = z.number().refine(Number.isFinite).catch(0);

export const sizePayload = onFirstUse(() => z.object({ width: coordinate, height: coordinate }).catch({ width: 0, height: 0 }));
export const positionPayload = onFirstUse(() => z.object({ x: coordinate, y: coordinate }).catch({ x: 0, y: 0 }));
export const focusPayload = onFirstUse(() => z.object({ focused: flag }).catch({ focused: false }));

export const monitorPayload = onFirstUse(() =>
  orNothing(
    z.object({
      name: textOrNull,
      size: sizePayload,
      position: positionPayload,
      scaleFactor: z
        .number()
        .refine((s) => s > 0)
        .catch(1),
    }),
  ),
);

/** The window a payload names, or null when it names none. */
export const payloadLabel = onFirstUse(() =>
  z
    .object({ label: z.string() })
    .transform((p): string | null => p.label)
    .catch(null),
);

export const createdPayload = onFirstUse(() => z.object({ label: z.string() }));
export const errorPayload = onFirstUse(() => z.object({ label: z.string(), error: z.string().catch("") }));

export const shellText = z.string().catch("");
export const shellNumber = z.number().catch(0);
export const shellFlag = flag;
export const windowExists = z.boolean().catch(false);
export const windowLabels = onFirstUse(() => textList);
export const subscriptionId = z.number().int();
