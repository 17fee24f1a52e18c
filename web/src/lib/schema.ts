// Small schema pieces shared by the feature folders that read peer data, and the schemas
// built on first use: every window's page builds its own, and most windows read few of them.
import { z } from "zod";

const unbuilt: { _zod: { innerType: unknown } }[] = [];

/** A schema built the first time it is used, or by `buildSchemas`. */
export function onFirstUse<T extends z.ZodType>(build: () => T): z.ZodLazy<T> {
  const schema = z.lazy(build);
  unbuilt.push(schema);
  return schema;
}

/** Builds every schema not built yet: for a screen that is idle just before most of them are read. */
export function buildSchemas(): void {
  for (const schema of unbuilt.splice(0)) void schema._zod.innerType;
}

/** Any JSON object (not a list), taken as it stands. */
export const jsonRecord: z.ZodType<Record<string, unknown>> = onFirstUse(() => z.record(z.string(), z.unknown()));

/** A list whose text entries are kept and everything else dropped; not a list gives []. */
export const textList = onFirstUse(() =>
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
