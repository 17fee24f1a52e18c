// Small schema pieces shared by the feature folders that read peer data. Record and list
// shapes are built on first use (z.lazy): every window's page builds its own schemas, and
// most windows read only a few of them.
import { z } from "zod";

/** Any JSON object (not a list), taken as it stands. */
export const jsonRecord: z.ZodType<Record<string, unknown>> = z.lazy(() => z.record(z.string(), z.unknown()));

/** A list whose text entries are kept and everything else dropped; not a list gives []. */
export const textList = z.lazy(() =>
  z
    .array(z.unknown())
    .transform((list) => list.filter((v): v is string => typeof v === "string"))
    .catch([]),
);

/** The schema's value for a record, or null when the record fails it. */
export function parsed<T>(schema: z.ZodType<T>, value: unknown): T | null {
  const result = schema.safeParse(value);
  return result.success ? result.data : null;
}
