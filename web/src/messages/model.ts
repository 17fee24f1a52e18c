// The client's OMS messages as one list, and the bodies of the message actions.
import { isRecord, present } from "../services/values";

export const MESSAGE_LIMIT = 50;
const LISTS = ["announcements", "marginCalls", "boardMeetings", "userMessages", "priceAlerts"] as const;

export interface Message {
  key?: unknown;
  id?: unknown;
  createdAt?: unknown;
  category?: unknown;
  severity?: unknown;
  isRead?: unknown;
  title?: unknown;
  details?: unknown;
}

export function messageIdentity(m: Message): unknown {
  return present(m.key) ? m.key : m.id;
}

/** `latest` when present, else the five lists in order; the first of each identity wins. */
export function messageList(answer: unknown): Message[] {
  const a = isRecord(answer) ? answer : {};
  const all = Array.isArray(a.latest) ? a.latest : LISTS.flatMap((k) => (Array.isArray(a[k]) ? a[k] : []));
  const seen = new Set<string>();
  const out: Message[] = [];
  for (const raw of all) {
    if (!isRecord(raw)) continue;
    const identity = messageIdentity(raw);
    if (present(identity)) {
      const k = `${typeof identity}:${String(identity)}`;
      if (seen.has(k)) continue;
      seen.add(k);
    }
    out.push(raw);
  }
  return out;
}

export interface AlertForm {
  symbol: string;
  condition: string;
  targetPrice: string;
  note: string;
}

export function alertBody(form: AlertForm) {
  const input: Record<string, unknown> = {
    symbol: form.symbol.trim(),
    condition: form.condition,
    targetPrice: Number(form.targetPrice),
  };
  if (form.note !== "") input.note = form.note;
  return { action: "create", input };
}

export function metaLine(m: Message): string {
  const created = present(m.createdAt) ? String(m.createdAt).slice(0, 19) : "";
  return `${created} · ${String(m.category ?? "")} · ${String(m.severity ?? "")}${m.isRead === true ? "" : " · unread"}`;
}
