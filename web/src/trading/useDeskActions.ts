// The desk's button handlers: prompt, route or call the OMS, and report what happened to
// the desk's state. Reloads after a routed action wait for the action's delay.
import { useEffect, useRef, type Dispatch } from "react";

import { useAppStore } from "../app/store";
import { pathSegment } from "../accountsCommon";
import { errorText } from "../format";
import {
  cancelOrderById,
  endTradeSession,
  pollOrderCommand,
  promptTradingPin,
  routeOrderAction,
  stepTradeSession,
  useServices,
  validateOrder,
} from "../services";
import { isRecord } from "../services/values";
import type { Flash } from "../table";
import type { DeskEvent, DeskState, ResultArea } from "./deskState";
import {
  LIQUIDATE_CONFIRM,
  PIN_STEPS,
  PREVIEW_PROMPT,
  ROW_CANCEL_DELAY,
  ROW_CANCEL_PROMPT,
  actionMarket,
  amendValues,
  nonEmptyOrderNos,
  ticketDraft,
  type OutstandingOrder,
} from "./model";
import {
  amendAction,
  atMarketAction,
  cancelManyAction,
  liquidateAction,
  previewAction,
  rowCancel,
  submitAction,
  validateAction,
  type DeskOrderAction,
} from "./orderActions";

export interface DeskContext {
  state: DeskState;
  dispatch: Dispatch<DeskEvent>;
  accountCode: string;
  clientCode: string | null;
  orders: readonly OutstandingOrder[];
  lastCommandId: string | null | undefined;
  /** Loads the desk's data again. */
  reload: () => void;
  /** Loads it again after a delay (ms). */
  reloadLater: (ms: number) => void;
}

type PinStep = { prompt: string; empty: string; delay: number };

function plainPrompt(text: string, initial?: string): string | null {
  try {
    return window.prompt(text, initial);
  } catch {
    return null;
  }
}

/** Reloads that wait, all dropped when the panel goes. */
export function useReloadLater(reload: () => void) {
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);
  return (ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      latest.current();
    }, ms);
    timers.current.add(t);
  };
}

export function useDeskActions(ctx: DeskContext) {
  const { state, dispatch, accountCode, orders, lastCommandId } = ctx;
  const { stateRef } = useAppStore();
  const services = useServices();
  const { oms } = services;
  const { reloadLater } = ctx;

  const market = () => actionMarket(state.ticket, stateRef.current.marketCode);
  const draft = () => ticketDraft(state.ticket, ctx.clientCode ?? accountCode);

  const askPin = async (text: string): Promise<string | null> => {
    const pin = await promptTradingPin(text);
    dispatch({ type: "pinTyped", pin });
    return pin;
  };

  const routed = (action: DeskOrderAction) => routeOrderAction(services, action, { accountCode });

  const route = async (action: DeskOrderAction, area: ResultArea, delay: number | null) => {
    const result = await routed(action);
    dispatch({ type: "result", area, value: result.ok ? { receipt: result.receipt } : { error: result.error || "Command failed" } });
    if (result.ok && delay !== null) reloadLater(delay);
  };

  // Prompt for the PIN, refuse an empty one with its own text, then route.
  const guarded = async (step: PinStep, area: ResultArea, build: (pin: string) => DeskOrderAction) => {
    const pin = await askPin(step.prompt);
    if (pin === null) return;
    if (pin === "") {
      dispatch({ type: "notice", area, text: step.empty });
      return;
    }
    await route(build(pin), area, step.delay);
  };

  const reloadWith = (flash: Flash | null) => {
    dispatch({ type: "reloaded", flash });
    ctx.reload();
  };

  const direct = async (send: () => Promise<unknown>, done: string) => {
    try {
      await send();
      reloadWith({ ok: true, text: done });
    } catch (e) {
      reloadWith({ ok: false, text: errorText(e) });
    }
  };

  const preview = async () => {
    const pin = await askPin(PREVIEW_PROMPT);
    const result = await routed(previewAction(draft(), pin, market()));
    dispatch({
      type: "result",
      area: "ticket",
      value: result.ok
        ? { banner: { ok: true, text: "Wire preview (not sent)" }, receipt: result.receipt }
        : { error: result.error || "Command failed" },
    });
  };

  const validate = async () => {
    const pin = await askPin(PREVIEW_PROMPT);
    const d = draft();
    const result = await routed(validateAction(d, pin, market()));
    if (result.ok) {
      dispatch({ type: "result", area: "ticket", value: { receipt: result.receipt } });
      return;
    }
    const second = await askPin(PREVIEW_PROMPT);
    try {
      const answer = await validateOrder(oms, { draft: d, pin: second, marketCode: market() });
      dispatch({ type: "result", area: "ticket", value: { validation: isRecord(answer) ? answer.validation : undefined } });
    } catch (e) {
      dispatch({ type: "result", area: "ticket", value: { error: errorText(e) } });
    }
  };

  const submit = (kind: "limit" | "market") =>
    guarded(kind === "limit" ? PIN_STEPS.submitLimit : PIN_STEPS.submitMarket, "ticket", (pin) =>
      submitAction(kind, draft(), pin, market()),
    );

  const amend = async (order: OutstandingOrder) => {
    const price = plainPrompt("New limit price:", String(order.price ?? ""));
    const volume = plainPrompt("New volume:", String(order.volume ?? ""));
    const values = amendValues(price, volume);
    if (values === null) return;
    await guarded(PIN_STEPS.amend, "ticket", (pin) =>
      amendAction(order, { ...draft(), price: values.price, volume: values.volume }, pin, market()),
    );
  };

  const atMarket = (order: OutstandingOrder) =>
    guarded(PIN_STEPS.atMarket, "blotter", (pin) => atMarketAction(order, draft(), pin, market()));

  const cancelRow = async (order: OutstandingOrder) => {
    const pin = await askPin(ROW_CANCEL_PROMPT);
    if (pin === null) return;
    const plan = rowCancel(order, pin);
    if (plan.kind === "route") {
      await route(plan.action, "blotter", ROW_CANCEL_DELAY);
      return;
    }
    // An empty id would name the whole order collection.
    const segment = pathSegment(plan.id, "Order id");
    if (!segment.ok) {
      dispatch({ type: "refused", text: segment.error });
      return;
    }
    await direct(() => cancelOrderById(oms, segment.segment, { accountCode, pin: plan.pin }), "Cancel submitted.");
  };

  const cancelSelected = async () => {
    if (state.selection.size === 0) {
      dispatch({ type: "notice", area: "blotter", text: "⚠ No orders selected." });
      return;
    }
    const selected = [...state.selection];
    await guarded(PIN_STEPS.cancelSelected, "blotter", (pin) => cancelManyAction("cancel_multi", selected, pin));
  };

  const cancelAll = () => guarded(PIN_STEPS.cancelAll, "blotter", (pin) => cancelManyAction("cancel_all", nonEmptyOrderNos(orders), pin));

  const liquidate = async () => {
    const pin = await askPin(PIN_STEPS.liquidate.prompt);
    if (pin === null) return;
    if (pin === "") {
      dispatch({ type: "notice", area: "blotter", text: PIN_STEPS.liquidate.empty });
      return;
    }
    if (plainPrompt(LIQUIDATE_CONFIRM) !== "YES") {
      dispatch({ type: "notice", area: "blotter", text: "Liquidation cancelled (must type YES)." });
      return;
    }
    await route(liquidateAction(pin), "blotter", PIN_STEPS.liquidate.delay);
  };

  const poll = async () => {
    // ".", ".." or nothing would reach the order paths themselves.
    const segment = pathSegment(lastCommandId, "Command id");
    if (!segment.ok) {
      dispatch({ type: "refused", text: segment.error });
      return;
    }
    try {
      const answer = await pollOrderCommand(oms, segment.segment, accountCode);
      dispatch({ type: "polled", answer });
      ctx.reload();
    } catch (e) {
      reloadWith({ ok: false, text: errorText(e) });
    }
  };

  return {
    establish: () => direct(() => stepTradeSession(oms, "establish"), "Trade session established"),
    heartbeat: () => direct(() => stepTradeSession(oms, "heartbeat"), "Trade session heartbeat sent"),
    disconnect: () => direct(() => endTradeSession(oms), "Trade session disconnected"),
    refresh: () => reloadWith(null),
    preview,
    validate,
    submit,
    amend,
    atMarket,
    cancelRow,
    cancelSelected,
    cancelAll,
    liquidate,
    poll,
  };
}

export type DeskActions = ReturnType<typeof useDeskActions>;
