import { describe, expect, it } from "vitest";

import {
  finiteNumber,
  firstPresent,
  given,
  isRecord,
  listOf,
  nonEmptyText,
  nonZeroNumber,
  present,
  recordOf,
  recordsOf,
  textOf,
  typedNumber,
} from "./values";

interface Reading {
  record: boolean;
  given: boolean;
  present: boolean;
  text: string | undefined;
  nonEmpty: string | null;
  number: number | undefined;
  nonZero: number | undefined;
}

const none = { record: false, given: false, present: false, text: undefined, nonEmpty: null, number: undefined, nonZero: undefined };
const junk = { ...none, given: true, present: true };

// What every reader makes of one peer value: a row per value, a column per reader.
const READINGS: [string, unknown, Reading][] = [
  ["absent", undefined, none],
  ["null", null, none],
  ["empty text", "", { ...none, given: true }],
  ["blank text", "  ", { ...junk, text: "  ", nonEmpty: "  " }],
  ["junk text", "abc", { ...junk, text: "abc", nonEmpty: "abc" }],
  ["text zero", "0", { ...junk, text: "0", nonEmpty: "0", number: 0 }],
  ["padded numeric text", " 12.5 ", { ...junk, text: " 12.5 ", nonEmpty: " 12.5 ", number: 12.5, nonZero: 12.5 }],
  ["exponent text", "1e3", { ...junk, text: "1e3", nonEmpty: "1e3", number: 1000, nonZero: 1000 }],
  ["text Infinity", "Infinity", { ...junk, text: "Infinity", nonEmpty: "Infinity" }],
  ["zero", 0, { ...junk, text: "0", number: 0 }],
  ["negative", -7.25, { ...junk, text: "-7.25", number: -7.25, nonZero: -7.25 }],
  ["NaN", NaN, { ...junk, text: "NaN" }],
  ["Infinity", Infinity, { ...junk, text: "Infinity" }],
  ["-Infinity", -Infinity, { ...junk, text: "-Infinity" }],
  ["true", true, { ...junk, text: "true" }],
  ["false", false, { ...junk, text: "false" }],
  ["empty list", [], junk],
  ["list of one number", [5], { ...junk, text: "5" }],
  ["empty record", {}, { ...junk, record: true, text: "[object Object]" }],
  ["record", { a: 1 }, { ...junk, record: true, text: "[object Object]" }],
];

describe("peer value readers", () => {
  it.each(READINGS)("%s", (_label, value, expected) => {
    expect({
      record: isRecord(value),
      given: given(value),
      present: present(value),
      text: textOf(value),
      nonEmpty: nonEmptyText(value),
      number: finiteNumber(value),
      nonZero: nonZeroNumber(value),
    }).toEqual(expected);
  });

  it("takes the first present value, skipping empty texts but not zero or false", () => {
    expect(firstPresent(undefined, null, "", 0, "x")).toBe(0);
    expect(firstPresent("", false)).toBe(false);
    expect(firstPresent(undefined, "")).toBeUndefined();
  });

  it("reads records and lists, with an empty one for anything else", () => {
    const record = { a: 1 };
    expect([recordOf(record), recordOf([1]), recordOf("x"), recordOf(null)]).toEqual([record, {}, {}, {}]);
    expect(recordOf(record)).toBe(record);
    expect([listOf([1, "a"]), listOf({ 0: 1 }), listOf(undefined)]).toEqual([[1, "a"], [], []]);
    expect(recordsOf([record, 3, null, [2]])).toEqual([record, {}, {}, {}]);
    expect(recordsOf({ rows: [record] })).toEqual([]);
  });

  it.each<[string, number | undefined]>([
    ["", 0],
    ["   ", 0],
    ["12.5", 12.5],
    [" 3 ", 3],
    ["-0.5", -0.5],
    ["x", undefined],
    ["1,000", undefined],
    ["Infinity", undefined],
  ])("a number field typed %j reads %j", (text, expected) => {
    expect(typedNumber(text)).toBe(expected);
  });
});
