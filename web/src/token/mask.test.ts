import { describe, expect, it } from "vitest";

import { DEMO_ACCESS_TOKEN } from "../services";
import { maskToken } from "./mask";

const BULLETS = "•".repeat(32);

describe("maskToken", () => {
  it("shows the first 18 and last 12 characters of a real token", () => {
    expect(maskToken(DEMO_ACCESS_TOKEN)).toBe(DEMO_ACCESS_TOKEN.slice(0, 18) + BULLETS + DEMO_ACCESS_TOKEN.slice(-12));
  });

  it.each(["a", "ab12", "abcdefghij", "x".repeat(29) + "y", "0123456789".repeat(4)])("never shows all of %j", (token) => {
    const shown = maskToken(token).split("•").join("");
    expect(shown.length).toBeLessThanOrEqual(token.length / 2);
    expect(maskToken(token)).toContain(BULLETS);
  });
});
