import { describe, expect, it } from "vitest";

import {
  accountCodeText,
  accountOptions,
  cellText,
  count,
  fixed,
  isSecretKey,
  jsonPreview,
  money,
  moneyIfNonZero,
  pathSegment,
  plCell,
  redactText,
  redactValue,
  settleAccount,
  textOrDash,
  typedAmount,
} from ".";

describe("secret keys", () => {
  it.each([
    ["pin", true],
    ["tradingPin", true],
    ["new_pin", true],
    ["PIN", true],
    ["password", true],
    ["currentPassword", true],
    ["clientSecret", true],
    ["accessToken", true],
    ["x-csrf-token", true],
    ["refreshTokens", true],
    ["mapping", false],
    ["shipping", false],
    ["spinner", false],
    ["opinion", false],
    ["amount", false],
    ["tokenizer", false],
  ])("%s → %s", (key, secret) => {
    expect(isSecretKey(key)).toBe(secret);
  });
});

describe("redaction", () => {
  it("hides values under secret keys at any depth and keeps the rest", () => {
    const answer = {
      ok: true,
      input: { accountCode: "7301", pin: "4321", amount: 50 },
      session: { accessToken: "eyJabc", user: { password: "hunter2", name: "Ayesha" } },
      list: [{ secret: { nested: 1 } }, { note: "fine" }],
      pinEmpty: "",
    };
    expect(redactValue(answer)).toEqual({
      ok: true,
      input: { accountCode: "7301", pin: "•••", amount: 50 },
      session: { accessToken: "•••", user: { password: "•••", name: "Ayesha" } },
      list: [{ secret: "•••" }, { note: "fine" }],
      pinEmpty: "",
    });
    // The caller's value is left as it was.
    expect(answer.input.pin).toBe("4321");
  });

  it("replaces the typed PIN wherever it appears, also as a number", () => {
    const value = { message: "PIN 9876 rejected", echo: 9876, other: 19876, code: "A9876B" };
    expect(redactValue(value, ["9876"])).toEqual({
      message: "PIN ••• rejected",
      echo: "•••",
      other: "1•••",
      code: "A•••B",
    });
    expect(redactText("bad pin 55 or 5", ["5", "55"])).toBe("bad pin ••• or •••");
    expect(redactText("nothing typed", ["", null, undefined])).toBe("nothing typed");
  });

  it("survives cycles", () => {
    const a: Record<string, unknown> = { name: "x" };
    a.self = a;
    expect(redactValue(a)).toEqual({ name: "x", self: "[cycle]" });
  });
});

describe("cell text of nested values", () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.me = cyclic;
  it.each<[string, unknown, string]>([
    ["object", { a: 1, b: [2, 3] }, '{"a":1,"b":[2,3]}'],
    ["array", [1, "x", null], '[1,"x",null]'],
    ["null", null, "—"],
    ["missing", undefined, "—"],
    ["zero", 0, "0"],
    ["empty text", "", ""],
    ["boolean", false, "false"],
    ["bigint", 12n, "12"],
    ["cycle", cyclic, '{"me":"[cycle]"}'],
    ["shared, not a cycle", { a: [1], b: [1] }, '{"a":[1],"b":[1]}'],
  ])("%s", (_name, value, text) => {
    expect(cellText(value)).toBe(text);
  });

  it("shows an empty text as the dash where asked, and previews JSON cut short", () => {
    expect(textOrDash("")).toBe("—");
    expect(textOrDash({ x: 1 })).toBe('{"x":1}');
    expect(jsonPreview({ a: 1 })).toBe('{\n  "a": 1\n}');
    expect(jsonPreview({ long: "y".repeat(900) })).toHaveLength(500);
  });
});

describe("money and count cells", () => {
  it.each<[unknown, string]>([
    [1234567.891, "₨ 1,234,567.89"],
    [0, "₨ 0.00"],
    ["0", "₨ 0.00"],
    ["1250.5", "₨ 1,250.50"],
    [-12.5, "₨ -12.50"],
    [null, "—"],
    [undefined, "—"],
    ["", "—"],
    ["  ", "—"],
    ["abc", "—"],
    [true, "—"],
    [Infinity, "—"],
    [{ v: 1 }, "—"],
  ])("money(%j) = %s", (value, text) => {
    expect(money(value)).toBe(text);
  });

  it.each<[unknown, string]>([
    [0, "0"],
    [undefined, "0"],
    ["", "0"],
    [12, "12"],
    [1234567, "1,234,567"],
    ["7", "7"],
  ])("count(%j) = %s", (value, text) => {
    expect(count(value)).toBe(text);
  });

  it.each<[unknown, string, string]>([
    [undefined, "₨ 0.00", "up"],
    [0, "₨ 0.00", "up"],
    [-0.001, "₨ 0.00", "up"],
    [0.004, "₨ 0.00", "up"],
    [1500, "+₨ 1,500.00", "up"],
    [-20, "₨ -20.00", "down"],
  ])("P/L %j", (value, text, cls) => {
    expect(plCell(value)).toEqual({ value: text, className: cls });
  });

  it("ledger debit/credit hide zero; numbers with fixed decimals", () => {
    expect([0, "0", "", null, 75].map(moneyIfNonZero)).toEqual(["—", "—", "—", "—", "₨ 75.00"]);
    expect([fixed(1.5, 0), fixed("", 2), fixed(3, 2)]).toEqual(["2", "—", "3.00"]);
  });

  it("typed amounts: empty gives 0", () => {
    expect([typedAmount(""), typedAmount(" "), typedAmount("12.5"), typedAmount("x")]).toEqual([0, 0, 12.5, 0]);
  });
});

describe("path pieces", () => {
  it.each<[unknown, string | null]>([
    ["ORD-1", "ORD-1"],
    ["a/b", "a%2Fb"],
    [42, "42"],
    ["", null],
    [" ", null],
    [".", null],
    ["..", null],
    [null, null],
    [undefined, null],
  ])("%j", (id, segment) => {
    const r = pathSegment(id, "Order id");
    if (segment === null) expect(r).toEqual({ ok: false, error: "Order id is missing or invalid." });
    else expect(r).toEqual({ ok: true, segment });
  });

  it("never asks for accountCode=null", () => {
    expect(accountCodeText(" AC 7 ")).toBe("AC 7");
    for (const bad of [null, undefined, "", "null", "undefined", {}]) {
      expect(accountCodeText(bad)).toBeNull();
    }
  });
});

describe("account drop-down", () => {
  it("offers the stand-in account only when the list and the panel have none", () => {
    expect(accountOptions([], null, "1840")).toEqual([{ value: "1840", label: "1840" }]);
    expect(accountOptions([], null, null)).toEqual([]);
    expect(accountOptions([], "5521", null)).toEqual([{ value: "5521", label: "5521" }]);
    expect(accountOptions([{ accountCode: "A1" }, { code: "B2" }, { accountCode: "A1" }], "B2", "1840").map((o) => o.value)).toEqual([
      "A1",
      "B2",
    ]);
    // The account in use is never hidden behind another option.
    expect(accountOptions([{ accountCode: "A1" }], "Z", null).map((o) => o.value)).toEqual(["Z", "A1"]);
  });

  it("settles on the app's selection, then the panel's choice, then the loader's", () => {
    expect(settleAccount("APP", "PANEL", "LOADED")).toBe("APP");
    expect(settleAccount(null, "PANEL", "LOADED")).toBe("PANEL");
    expect(settleAccount("", null, "LOADED")).toBe("LOADED");
    expect(settleAccount(null, null, null)).toBeNull();
  });
});
