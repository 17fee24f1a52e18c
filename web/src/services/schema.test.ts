import { describe, expect, it } from "vitest";

import {
  accountEntrySchema,
  accountListSchema,
  engineErrorCodeSchema,
  engineReadyBodySchema,
  pmexLoginAnswerSchema,
  tradingStatusBodySchema,
} from "./schema";

describe("OMS account entries", () => {
  it.each([
    [
      "a flat entry",
      { accountCode: "3301", accountName: "Main", clientCode: "C1" },
      { accountCode: "3301", accountName: "Main", clientCode: "C1" },
    ],
    ["a label for the name", { accountCode: "3301", label: "Main" }, { accountCode: "3301", label: "Main", accountName: "Main" }],
    [
      "a nested account with the profile's client code",
      { account: { accountCode: "3302" }, profile: { clientCode: "C2" }, label: "Spare" },
      { accountCode: "3302", accountName: "Spare", clientCode: "C2" },
    ],
    [
      "the nested account's own values first",
      { account: { accountCode: "3303", accountName: "Own", clientCode: "C3" }, accountName: "Outer", profile: { clientCode: "P" } },
      { accountCode: "3303", accountName: "Own", clientCode: "C3" },
    ],
    ["an empty name falls to the next alias", { accountCode: "1", accountName: "", label: "L" }, { accountName: "L" }],
    ["a nested account that is text is ignored", { account: "3304", accountCode: "3305" }, { accountCode: "3305", account: "3304" }],
    ["no object", "3301", { accountName: undefined, clientCode: undefined }],
  ])("%s", (_name, entry, want) => {
    expect(accountEntrySchema.parse(entry)).toMatchObject(want);
  });

  it("keeps the server's keys and their order, the two read values last", () => {
    const entry = { zeta: 1, accountCode: "3301", alpha: { x: 1 }, accountName: "Main" };
    expect(Object.keys(accountEntrySchema.parse(entry))).toEqual(["zeta", "accountCode", "alpha", "accountName", "clientCode"]);
  });

  it.each([
    [{ accounts: [{ accountCode: "1" }, null] }, 2],
    [{ accounts: "none" }, 0],
    [{ data: [] }, 0],
    [[{ accountCode: "1" }], 0],
    [null, 0],
  ])("the list of %j has %i entries", (answer, count) => {
    expect(accountListSchema.parse(answer)).toHaveLength(count);
  });
});

describe("PMEX sign-in answer without the shell", () => {
  it.each([
    [{ token: "t", account: 1 }, true],
    [{ token: "" }, false],
    [{ token: 5 }, false],
    [{ account: 1 }, false],
    ["t", false],
  ])("%j carries a session token: %s", (answer, ok) => {
    expect(pmexLoginAnswerSchema.safeParse(answer).success).toBe(ok);
  });
});

describe("engine replies", () => {
  it.each([
    [{ error: { code: "tgw_down", type: "x" }, code: "y" }, "tgw_down"],
    [{ error: { type: "not_ready" }, code: "y" }, "not_ready"],
    [{ error: { code: "" }, code: "csrf_failed" }, "csrf_failed"],
    [{ error: "boom", code: 409 }, "409"],
    [{ message: "no code" }, null],
    [[{ code: "x" }], null],
    ["tgw_down", null],
  ])("the error code of %j is %j", (body, want) => {
    expect(engineErrorCodeSchema.parse(body)).toBe(want);
  });

  it.each([
    [
      "gateway states as texts",
      { ready: false, tgw: "connecting", mdgw: "logged_on" },
      { tgw: { state: "connecting" }, mdgw: { state: "logged_on" } },
    ],
    [
      "a state under status",
      { tgw: { status: "faulted", reason: "protocol_not_integrated" } },
      { tgw: { state: "faulted", reason: "protocol_not_integrated" } },
    ],
    ["state before status", { tgw: { state: "disconnected", status: "faulted" } }, { tgw: { state: "disconnected" } }],
    ["a gateway of another type", { ready: "yes", tgw: 4 }, { ready: false, tgw: { state: null, reason: null } }],
  ])("readiness: %s", (_name, body, want) => {
    expect(engineReadyBodySchema.parse(body)).toMatchObject(want);
  });

  it.each([
    [{ tradable: true }, { tradable: true }],
    [
      { tradable: "true", block: "", reason: "tgw_down" },
      { tradable: false, block: null, reason: "tgw_down" },
    ],
    [null, { tradable: false, block: null, reason: null }],
  ])("trading status %j", (body, want) => {
    expect(tradingStatusBodySchema.parse(body)).toMatchObject(want);
  });
});
