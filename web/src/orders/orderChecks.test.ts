import { describe, expect, it } from "vitest";

import {
  cancelNumbers,
  checkBunch,
  checkCancel,
  checkChange,
  checkTicket,
  newLeg,
  ticketResultText,
  type BunchInput,
  type ChangeInput,
  type TicketInput,
} from "./orderChecks";
import { suggestedPrice, toWatchSelection } from "./watchSelection";

const ticket: TicketInput = {
  symbol: "OGDC",
  side: "BUY",
  orderClass: "LIMIT",
  price: "88.32",
  volume: "100",
  timeInForce: "DAY",
  pin: " 4321 ",
  market: "REG",
  account: "1840",
  needsPin: true,
};

const errorOf = (r: ReturnType<typeof checkTicket>) => ("error" in r ? r.error : null);

describe("watch selection and suggested price", () => {
  it.each([
    [
      "cells win over plain values",
      { scrip: "OGDC", cells: { buy: { value: "88.30" }, sell: { value: "88.35" } }, buy: 1, sell: 2, last: 88.3 },
      { symbol: "OGDC", market: "REG", buy: "88.30", sell: "88.35", last: 88.3 },
    ],
    [
      "plain values and a market",
      { scrip: "HBL", market: "FUT", buy: 98.4, sell: 98.5, last: 98.45 },
      { symbol: "HBL", market: "FUT", buy: 98.4, sell: 98.5, last: 98.45 },
    ],
    ["no row at all", null, { symbol: "", market: "REG", buy: undefined, sell: undefined, last: undefined }],
  ])("%s", (_name, row, expected) => {
    expect(toWatchSelection(row)).toEqual(expected);
  });

  it.each([
    ["sell of 1,270.00", { sell: "1,270.00" }, "SELL", "1270"],
    ["a dash gives nothing", { sell: "—", last: "12" }, "SELL", ""],
    ["short takes the sell price", { sell: "45.4", last: "45" }, "SHORT", "45.4"],
    ["short without a sell price takes the last", { last: "45.25" }, "SHORT", "45.25"],
    ["buy takes the buy price", { buy: 98.4, sell: 98.5 }, "BUY", "98.4"],
    ["a word is no price", { buy: "n/a" }, "BUY", ""],
    ["an unknown side takes the last", { buy: 1, last: "7" }, "HOLD", "7"],
  ])("%s", (_name, selection, side, expected) => {
    expect(suggestedPrice(selection, side)).toBe(expected);
  });
});

describe("order ticket checks", () => {
  it.each<[string, Partial<TicketInput>, string]>([
    ["no symbol", { symbol: " ", volume: "", price: "" }, "Symbol is required."],
    ["no volume", { volume: "", price: "", account: null }, "Enter a valid volume."],
    ["zero volume", { volume: "0" }, "Enter a valid volume."],
    ["volume that is no number", { volume: "abc" }, "Enter a valid volume."],
    ["part of a share", { volume: "12.5", price: "" }, "Volume must be a whole number of shares."],
    ["less than one share", { volume: "0.5" }, "Volume must be a whole number of shares."],
    ["limit without price", { price: "", account: null }, "Enter a valid limit price."],
    ["limit at 0", { price: "0" }, "Enter a valid limit price."],
    ["no account", { account: null, pin: "" }, "No trading account available."],
    ["no PIN outside design mode", { pin: "   " }, "Trading PIN is required for live order submission."],
  ])("stops at the first failing check: %s", (_name, change, text) => {
    expect(errorOf(checkTicket({ ...ticket, ...change }))).toBe(text);
  });

  it("builds the draft with the account as client code, the trimmed PIN and the action by order type", () => {
    const r = checkTicket(ticket);
    if ("error" in r) throw new Error(r.error);
    expect(Object.keys(r.action)).toEqual(["action", "confirmText", "draft", "pin", "marketCode"]);
    expect(r.action).toMatchObject({ action: "new_limit", confirmText: "YES", pin: "4321", marketCode: "REG" });
    expect(r.action.draft).toMatchObject({
      clientCode: "1840",
      symbol: "OGDC",
      side: "BUY",
      orderClass: "LIMIT",
      price: 88.32,
      volume: 100,
      timeInForce: "DAY",
    });
    expect(r.options).toEqual({ accountCode: "1840" });
  });

  it.each<[string, Partial<TicketInput>, string, boolean]>([
    ["market order with an empty price", { orderClass: "MARKET", price: "" }, "new_market", false],
    ["PMEX market", { market: "PMEX" }, "pmex_new", true],
    ["design mode with no PIN", { needsPin: false, pin: "" }, "new_limit", true],
  ])("%s", (_name, change, action, hasPrice) => {
    const r = checkTicket({ ...ticket, ...change });
    if ("error" in r) throw new Error(r.error);
    expect(r.action.action).toBe(action);
    expect("price" in r.action.draft!).toBe(hasPrice);
  });

  it("never sends a PIN in design mode or UAT, even when one was typed", () => {
    const r = checkTicket({ ...ticket, needsPin: false, pin: "1234" });
    expect("action" in r && "pin" in r.action).toBe(false);
  });

  it.each([
    [
      { ok: true, receipt: { note: "Accepted by engine (not an exchange fill)" } },
      "BUY",
      "LIMIT",
      "Buy limit order accepted for OGDC. Accepted by engine (not an exchange fill).",
    ],
    [{ ok: true, receipt: {} }, "SHORT", "MARKET", "Short market order accepted for OGDC."],
    [{ ok: false }, "SELL", "LIMIT", "Order failed."],
    [{ ok: false, error: "Trading not ready" }, "SELL", "LIMIT", "Trading not ready"],
    [
      { ok: false, error: "Account ACCOUNT_NOT_AUTHORIZED for engine" },
      "BUY",
      "LIMIT",
      'Account ACCOUNT_NOT_AUTHORIZED for engine Engine rejected account_id "1840". load_test currently accepts account-1 / account-2 (not 20417).',
    ],
    [
      { ok: false, error: "Command failed", code: "account_not_authorized" },
      "BUY",
      "LIMIT",
      'Command failed Engine rejected account_id "1840". load_test currently accepts account-1 / account-2 (not 20417).',
    ],
  ] as const)("result line %#", (answer, side, orderClass, text) => {
    expect(ticketResultText({ symbol: "OGDC", side, orderClass, account: "1840" }, answer)).toBe(text);
  });
});

describe("bunch order checks", () => {
  const legs = [
    newLeg({ symbol: "OGDC", side: "BUY", price: "88.3", volume: "100" }),
    newLeg({ symbol: "HBL", side: "SELL", orderClass: "MARKET", price: "", volume: "50" }),
  ];
  const bunch: BunchInput = { legs, market: "FUT", pin: "", accountCode: "1840", clientCode: "C-1840", needsPin: false };

  it.each<[string, Partial<BunchInput>, string]>([
    ["second leg lacks a volume", { legs: [legs[0]!, { ...legs[1]!, volume: "" }] }, "Row 2: enter a valid volume."],
    [
      "first leg lacks a symbol, before any later leg",
      {
        legs: [
          { ...legs[0]!, symbol: "" },
          { ...legs[1]!, volume: "" },
        ],
      },
      "Row 1: symbol is required.",
    ],
    ["limit leg at price 0", { legs: [{ ...legs[0]!, price: "0" }] }, "Row 1: enter a valid limit price."],
    ["no account", { accountCode: null, clientCode: null }, "No trading account available."],
    ["no PIN outside design mode", { needsPin: true }, "Trading PIN is required."],
  ])("%s", (_name, change, text) => {
    const r = checkBunch({ ...bunch, ...change });
    expect("error" in r && r.error).toBe(text);
  });

  it("sends one draft per leg under the client code, day orders, in the chosen market", () => {
    const r = checkBunch({ ...bunch, pin: " 77 " });
    if ("error" in r) throw new Error(r.error);
    expect(r.action).toMatchObject({ action: "basket", confirmText: "YES", pin: "77", marketCode: "FUT" });
    expect(r.action.drafts!.map((d) => [d.clientCode, d.symbol, d.side, d.orderClass, d.price, d.volume, d.timeInForce])).toEqual([
      ["C-1840", "OGDC", "BUY", "LIMIT", 88.3, 100, "DAY"],
      ["C-1840", "HBL", "SELL", "MARKET", undefined, 50, "DAY"],
    ]);
    expect(r.options).toEqual({ accountCode: "1840" });
  });

  it("falls back to the account code when there is no client code", () => {
    const r = checkBunch({ ...bunch, clientCode: null });
    expect("action" in r && r.action.drafts![0]!.clientCode).toBe("1840");
  });
});

describe("change order checks", () => {
  const change: ChangeInput = {
    orderNo: " 17 ",
    symbol: "OGDC",
    side: "SELL",
    price: "88.5",
    volume: "200",
    market: "REG",
    pin: "9",
    accountCode: "1840",
    clientCode: "C-1840",
    needsPin: true,
  };

  it.each<[string, Partial<ChangeInput>, string]>([
    ["no order number", { orderNo: " ", symbol: "" }, "Exchange order number is required."],
    ["no symbol", { symbol: "", volume: "" }, "Symbol is required."],
    ["no volume", { volume: "", price: "" }, "Enter a valid volume."],
    ["part of a share", { volume: "200.5", price: "" }, "Volume must be a whole number of shares."],
    ["no price", { price: "", accountCode: null, clientCode: null }, "Enter a valid limit price."],
    ["no account", { accountCode: null, clientCode: null, pin: "" }, "No trading account available."],
    ["no PIN", { pin: "" }, "Trading PIN is required."],
  ])("%s", (_name, c, text) => {
    const r = checkChange({ ...change, ...c });
    expect("error" in r && r.error).toBe(text);
  });

  it("sends an amend of the trimmed number with a limit draft", () => {
    const r = checkChange(change);
    if ("error" in r) throw new Error(r.error);
    expect(r.action).toMatchObject({ action: "amend", confirmText: "YES", pin: "9", oldOrderNo: "17", marketCode: "REG" });
    expect(r.action.draft).toMatchObject({
      clientCode: "C-1840",
      symbol: "OGDC",
      side: "SELL",
      orderClass: "LIMIT",
      price: 88.5,
      volume: 200,
    });
  });
});

describe("cancel order checks", () => {
  it("takes the ticked numbers, then the typed ones, each once", () => {
    expect(cancelNumbers(["104882", "104881"], "17, 18;17")).toEqual(["104882", "104881", "17", "18"]);
    expect(cancelNumbers(["17"], " 17\t19 ;; ")).toEqual(["17", "19"]);
  });

  it.each([
    [{ ticked: [], typed: " ,; " }, "Select or enter at least one exchange order number."],
    [{ ticked: ["1"], typed: "", accountCode: null, clientCode: null }, "No trading account available."],
    [{ ticked: ["1"], typed: "", needsPin: true }, "Trading PIN is required."],
  ])("%j", (c, text) => {
    const r = checkCancel({ pin: "", accountCode: "1840", clientCode: "1840", needsPin: false, ...c });
    expect("error" in r && r.error).toBe(text);
  });

  it("sends cancel_multi without a PIN key when none was typed", () => {
    const r = checkCancel({ ticked: [], typed: "EX-DEMO-001", pin: "", accountCode: "1840", clientCode: null, needsPin: false });
    expect("action" in r && r.action).toEqual({ action: "cancel_multi", confirmText: "YES", orderNos: ["EX-DEMO-001"] });
  });
});
