// Shapes of the PMEX gateway's answers that the gateway client itself reads: its error
// bodies and the browser sign-in's answer. Everything else is handed on as it came.
import { z } from "zod";

import { jsonRecord } from "../lib/schema";

const anyValue = z.unknown().optional();
const recordOrNone = jsonRecord.optional().catch(undefined);

/** A failed call's body: its text is the first of these that is given. */
export const pmexErrorBodySchema = z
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
  .catch({ error: undefined, errorMessage: undefined, detailMessage: undefined, detail: undefined, message: undefined });

/** The gateway's sign-in answer: its session token and whatever else it tells. */
export const pmexLoginAnswerSchema = z.looseObject({ token: z.string().min(1) });
