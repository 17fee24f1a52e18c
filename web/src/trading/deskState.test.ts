import { describe, expect, it } from "vitest";

import { deskReducer, initialDesk, type DeskEvent, type DeskState } from "./deskState";
import { newTicket } from "./model";

const run = (events: DeskEvent[], start: DeskState = initialDesk(newTicket("REG"))) => events.reduce(deskReducer, start);
const receipt = (wire: string) => ({
  receipt: { action: "new_limit", routingMode: "simulated", commands: [{ header: "NEW", wire, rawReply: "ok", accepted: true }] },
});

describe("desk PINs and what the desk shows", () => {
  it.each([
    ["a typed PIN is hidden in a later answer", ["4321"], "PIN=4321;ACK", "PIN=•••;ACK"],
    ["every PIN typed so far is hidden", ["4321", "8765"], "4321/8765", "•••/•••"],
    // A cancelled or empty prompt is no secret: an empty one would hide every character.
    ["a cancelled or empty prompt hides nothing", [null, ""], "PIN=;ACK", "PIN=;ACK"],
  ])("%s", (_name, pins, wire, shown) => {
    const state = run([
      ...pins.map((pin): DeskEvent => ({ type: "pinTyped", pin })),
      { type: "result", area: "ticket", value: receipt(wire) },
    ]);
    expect(state.results.ticket).toEqual(receipt(shown));
    expect(state.results.blotter).toBeNull();
  });

  it("hides the PIN in a failed answer and a reload's flash, but never rewrites the desk's own notices", () => {
    const state = run([
      { type: "pinTyped", pin: "PIN" },
      { type: "result", area: "ticket", value: { error: "Wrong PIN" } },
      { type: "notice", area: "blotter", text: "⚠ PIN required." },
      { type: "reloaded", flash: { ok: false, text: "PIN rejected" } },
    ]);
    expect(state.results).toEqual({ ticket: { error: "Wrong •••" }, blotter: { error: "⚠ PIN required." } });
    expect(state.flash).toEqual({ ok: false, text: "••• rejected" });
  });

  it("hides a command poll's secrets before cutting its JSON, so no piece of a PIN survives the cut", () => {
    const pin = "98765";
    // The PIN straddles the 400th character of the JSON text.
    const answer = { note: `${"x".repeat(389)}${pin}`, pin: "1111" };
    const state = run([
      { type: "pinTyped", pin },
      { type: "polled", answer },
    ]);
    expect(state.flash!.ok).toBe(true);
    expect(state.flash!.text.startsWith('Command: {"note":"xxx')).toBe(true);
    expect(state.flash!.text).not.toMatch(/[0-9]/);
    expect(run([{ type: "polled", answer: { state: "acked", pin: "5555" } }]).flash!.text).toBe('Command: {"state":"acked","pin":"•••"}');
  });

  it("keeps an answer as it was stored when a PIN is typed later", () => {
    const state = run([
      { type: "result", area: "blotter", value: receipt("PIN=2468") },
      { type: "pinTyped", pin: "2468" },
    ]);
    expect(state.results.blotter).toEqual(receipt("PIN=2468"));
    expect(state.pins).toEqual(["2468"]);
  });

  it("refuses a request with the desk's own text as a failed flash", () => {
    expect(run([{ type: "refused", text: "Order id is missing or invalid." }]).flash).toEqual({
      ok: false,
      text: "Order id is missing or invalid.",
    });
  });
});

describe("desk selection and ticket", () => {
  it.each<[string, DeskEvent[], string[]]>([
    [
      "toggling twice removes",
      [
        { type: "toggle", orderNo: "A" },
        { type: "toggle", orderNo: "A" },
      ],
      [],
    ],
    [
      "select all, then one off",
      [
        { type: "selectAll", orderNos: ["A", "B", "A"] },
        { type: "toggle", orderNo: "B" },
      ],
      ["A"],
    ],
    ["clear after select all", [{ type: "selectAll", orderNos: ["A", "B"] }, { type: "clearSelection" }], []],
  ])("%s", (_name, events, selected) => {
    expect([...run(events).selection]).toEqual(selected);
  });

  it("applies a field update to the ticket it holds, leaving the rest", () => {
    const state = run([
      { type: "ticket", update: (t) => ({ ...t, symbol: "LUCK" }) },
      { type: "ticket", update: (t) => ({ ...t, volume: "10" }) },
    ]);
    expect(state.ticket).toEqual({ ...newTicket("REG"), symbol: "LUCK", volume: "10" });
  });
});
