import { describe, expect, it } from "vitest";

import { fitAtWord } from "./fitText";

// 10 px a character: the room in characters times ten.
const measure = (t: string) => [...t].length * 10;
const BANNER = "Trading enabled — orders go to the runtime engine";

describe("shortening a text at a word", () => {
  it.each<[string, string, number, string]>([
    ["a text that fits stays whole", BANNER, BANNER.length * 10, BANNER],
    ["one character short drops the last word", BANNER, (BANNER.length - 1) * 10, "Trading enabled — orders go to the runtime…"],
    ["a dash before the cut goes with it", BANNER, 190, "Trading enabled…"],
    ["room for the first word and the ellipsis", BANNER, 80, "Trading…"],
    ["not even the first word: nothing", BANNER, 70, ""],
    ["a single long word is never cut inside", "Reconnecting", 60, ""],
    ["runs of blanks count as one gap", "Signed  in   today", 130, "Signed in…"],
    ["punctuation before the cut goes with it", "Signed in — checking engine trading-status…", 120, "Signed in…"],
    ["an empty text stays empty", "", 0, ""],
  ])("%s", (_name, text, room, want) => {
    expect(fitAtWord(text, room, measure)).toBe(want);
  });
});
