// What the trading desk holds between its loads: the ticket, the selection, the flash, the
// two result areas and the PINs typed so far. Everything that came from outside is stored
// with those PINs hidden; the desk's own texts are stored as they are.
import type { SetStateAction } from "react";

import { jsonText, redactText, redactValue } from "../accountsCommon";
import type { Flash, ReceiptValue } from "../table";
import type { Ticket } from "./model";

export type ResultValue = ReceiptValue | { validation: unknown };
export type ResultArea = "ticket" | "blotter";

export interface DeskState {
  ticket: Ticket;
  selection: ReadonlySet<string>;
  flash: Flash | null;
  results: Readonly<Record<ResultArea, ResultValue | null>>;
  /** Every PIN typed into this desk, kept out of whatever it shows. */
  pins: readonly string[];
}

export type DeskEvent =
  | { type: "ticket"; update: SetStateAction<Ticket> }
  | { type: "pinTyped"; pin: string | null }
  /** A routing or OMS answer for an area. */
  | { type: "result"; area: ResultArea; value: ResultValue }
  /** The desk's own warning in an area. */
  | { type: "notice"; area: ResultArea; text: string }
  /** A direct request ended: the flash the reload comes with (null for none). */
  | { type: "reloaded"; flash: Flash | null }
  /** A command poll answered: its JSON, cut short, in the flash. */
  | { type: "polled"; answer: unknown }
  /** A request refused before it was sent. */
  | { type: "refused"; text: string }
  | { type: "toggle"; orderNo: string }
  | { type: "selectAll"; orderNos: readonly string[] }
  | { type: "clearSelection" };

export function initialDesk(ticket: Ticket): DeskState {
  return { ticket, selection: new Set(), flash: null, results: { ticket: null, blotter: null }, pins: [] };
}

const POLL_TEXT_LIMIT = 400;

export function deskReducer(state: DeskState, event: DeskEvent): DeskState {
  switch (event.type) {
    case "ticket": {
      const ticket = typeof event.update === "function" ? event.update(state.ticket) : event.update;
      return { ...state, ticket };
    }
    case "pinTyped":
      // A cancelled or empty prompt leaves nothing to hide.
      return event.pin ? { ...state, pins: [...state.pins, event.pin] } : state;
    case "result":
      return withResult(state, event.area, redactValue(event.value, state.pins) as ResultValue);
    case "notice":
      return withResult(state, event.area, { error: event.text });
    case "reloaded":
      return { ...state, flash: event.flash && { ok: event.flash.ok, text: redactText(event.flash.text, state.pins) } };
    case "polled": {
      const text = `Command: ${jsonText(redactValue(event.answer, state.pins)).slice(0, POLL_TEXT_LIMIT)}`;
      return { ...state, flash: { ok: true, text: redactText(text, state.pins) } };
    }
    case "refused":
      return { ...state, flash: { ok: false, text: event.text } };
    case "toggle": {
      const selection = new Set(state.selection);
      if (selection.has(event.orderNo)) selection.delete(event.orderNo);
      else selection.add(event.orderNo);
      return { ...state, selection };
    }
    case "selectAll":
      return { ...state, selection: new Set(event.orderNos) };
    case "clearSelection":
      return { ...state, selection: new Set() };
  }
}

function withResult(state: DeskState, area: ResultArea, value: ResultValue): DeskState {
  return { ...state, results: { ...state.results, [area]: value } };
}

/** A value of the loaded desk data as the desk may show it. */
export function shownValue<V>(state: DeskState, value: V): V {
  return redactValue(value, state.pins) as V;
}

export function shownText(state: DeskState, text: string): string {
  return redactText(text, state.pins);
}
