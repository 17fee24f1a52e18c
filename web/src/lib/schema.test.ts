import { describe, expect, it, vi } from "vitest";
import { z } from "zod";

import { buildSchemas, onFirstUse } from "./schema";

describe("schemas built on first use", () => {
  it("builds a schema once: on its first parse, or by buildSchemas when none came first", () => {
    const parsedFirst = vi.fn(() => z.object({ a: z.number().catch(0) }));
    const builtIdle = vi.fn(() => z.string().catch(""));
    const first = onFirstUse(parsedFirst);
    const idle = onFirstUse(builtIdle);
    expect(parsedFirst).not.toHaveBeenCalled();
    expect(first.parse({ a: "x" })).toEqual({ a: 0 });
    buildSchemas();
    expect(builtIdle).toHaveBeenCalledTimes(1);
    buildSchemas();
    expect(idle.parse(7)).toBe("");
    expect(parsedFirst).toHaveBeenCalledTimes(1);
    expect(builtIdle).toHaveBeenCalledTimes(1);
  });

  it("keeps a nested schema's optional key optional", () => {
    const entry = z.object({ list: onFirstUse(() => z.array(z.string()).optional()) });
    expect(entry.parse({})).toEqual({});
    expect(entry.safeParse({ list: 1 }).success).toBe(false);
  });
});
