// The messages of the "engine-trading" stream as the page reads them. A message of a type
// this page does not know (the bridge's "raw" frames among them) or that is no object
// reads as nothing; fields are read the way the blotter has always taken them.
import { z } from "zod";

import { onFirstUse } from "../lib/schema";

import { given, present } from "../services/values";

/** Any value but absent or null, as text; else null. */
const shownText = z
  .unknown()
  .optional()
  .transform((v) => (present(v) ? String(v) : null));

const anyValue = z.unknown().optional();

// Made once, by the stream schema's builder below.
const statusMessage = () =>
  z.looseObject({
    type: z.literal("WS_STATUS"),
    status: z
      .unknown()
      .optional()
      .transform((v) => (given(v) ? String(v) : null)),
    error: shownText,
  });

const snapshotMessage = () =>
  z.looseObject({
    type: z.literal("snapshot"),
    cursor: anyValue,
    orders: z.array(z.unknown()).catch([]),
  });

const orderMessage = () =>
  z.looseObject({
    type: z.literal("order"),
    cursor: anyValue,
    order: anyValue,
  });

const ackMessage = () =>
  z.looseObject({
    type: z.literal("ack"),
    command_id: anyValue,
    order_id: anyValue,
  });

const errorMessage = () =>
  z.looseObject({
    type: z.literal("error"),
    error: z.string().min(1).nullable().optional().catch(null),
  });

const sessionEndMessage = () =>
  z.looseObject({
    type: z.literal("session_end"),
    error: anyValue,
  });

export const tradingMessageSchema = onFirstUse(() =>
  z
    .discriminatedUnion("type", [statusMessage(), snapshotMessage(), orderMessage(), ackMessage(), errorMessage(), sessionEndMessage()])
    .nullable()
    .catch(null),
);

export type TradingMessage = NonNullable<z.infer<typeof tradingMessageSchema>>;
