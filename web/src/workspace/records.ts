// Browser-storage records shared by the application's windows: the undocked set, the
// panel-to-group map, the active group and each window's start record. Every read
// tolerates missing, unparsable or wrongly typed values; every write is guarded.
import { jsonRecord, parsed, textList } from "../lib/schema";
import { readLocal, removeLocal, writeLocal } from "../services/storage";
import type { JsonRecord } from "../services/values";
import { getPanelDefinition } from "./catalog";
import { floatPanelEntrySchema, textMapSchema } from "./schema";

export const FLOAT_RECORD_PREFIX = "quillmoor.float.";
export const UNDOCKED_PANELS_KEY = "quillmoor.undockedPanels";
export const PANEL_FLOAT_GROUPS_KEY = "quillmoor.panelFloatGroups";
export const ACTIVE_FLOAT_GROUP_KEY = "quillmoor.activeFloatGroup";

export interface FloatPanel {
  id: string;
  title: string;
  component: string;
}

export type FloatRecord = JsonRecord;

export function readJson(key: string): unknown {
  const text = readLocal(key);
  if (text === null || text === "") return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Writes JSON text; a value that cannot be serialised (a cycle) is not written. */
export function writeJson(key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  if (text !== undefined) writeLocal(key, text);
}

export function readList(key: string): string[] {
  return textList.parse(readJson(key));
}

export function readMap(key: string): Record<string, string> {
  return textMapSchema.parse(readJson(key));
}

export const groupLabel = (gid: string): string => `group-${gid}`;
export const panelLabel = (panelId: string): string => `panel-${panelId}`;
export const recordKey = (label: string): string => FLOAT_RECORD_PREFIX + label;

function base36(random: () => number, count: number): string {
  let out = "";
  while (out.length < count) out += Math.floor(random() * 36).toString(36);
  return out;
}

/** "g", the time in base 36, six random base-36 characters. */
export function newGroupId(now: number = Date.now(), random: () => number = Math.random): string {
  return `g${now.toString(36)}${base36(random, 6)}`;
}

/** The time, "-", seven random base-36 characters. */
export function newDragSessionId(now: number = Date.now(), random: () => number = Math.random): string {
  return `${now}-${base36(random, 7)}`;
}

export function readFloatRecord(label: string): FloatRecord | null {
  return parsed(jsonRecord, readJson(recordKey(label)));
}

export function removeFloatRecord(label: string): void {
  removeLocal(recordKey(label));
}

/** A record's panel list, each entry completed from the catalog; entries without id go. */
export function normalisePanels(value: unknown): FloatPanel[] {
  if (!Array.isArray(value)) return [];
  const out: FloatPanel[] = [];
  const seen = new Set<string>();
  for (const raw of value) {
    const entry = parsed(floatPanelEntrySchema, raw);
    if (!entry || seen.has(entry.id)) continue;
    const { id } = entry;
    seen.add(id);
    const def = getPanelDefinition(id);
    const title = entry.title ? entry.title : (def?.title ?? id);
    const component = entry.component ? entry.component : (def?.component ?? id);
    out.push({ id, title, component });
  }
  return out;
}

/** A group window's title for its panels. */
export function groupTitle(panels: readonly { id: string; title?: string }[]): string {
  if (panels.length === 0) return "Floating";
  if (panels.length === 1) return panels[0]!.title || panels[0]!.id;
  return `${panels.length} panels`;
}

/** Merges changes into a group's record: the old record, the changes, then the fixed keys. */
export function updateFloatGroupRecord(gid: string, changes: FloatRecord): FloatRecord {
  const old = readFloatRecord(groupLabel(gid)) ?? {};
  const next = { ...old, ...changes, kind: "group", groupId: gid, updatedAt: Date.now() };
  writeJson(recordKey(groupLabel(gid)), next);
  return next;
}

/** The group's panel list with `panel` moved to its end. */
export function withPanelLast(panels: readonly FloatPanel[], panel: FloatPanel): FloatPanel[] {
  return [...panels.filter((p) => p.id !== panel.id), panel];
}

export function undockedPanelIds(): Set<string> {
  return new Set(readList(UNDOCKED_PANELS_KEY));
}

export function clearUndockedPanels(): void {
  writeLocal(UNDOCKED_PANELS_KEY, "[]");
}

export function markUndocked(panelId: string, gid: string): void {
  const list = readList(UNDOCKED_PANELS_KEY);
  if (!list.includes(panelId)) writeJson(UNDOCKED_PANELS_KEY, [...list, panelId]);
  const map = readMap(PANEL_FLOAT_GROUPS_KEY);
  if (map[panelId] !== gid) writeJson(PANEL_FLOAT_GROUPS_KEY, { ...map, [panelId]: gid });
}

export function forgetUndocked(panelId: string): void {
  const list = readList(UNDOCKED_PANELS_KEY);
  if (list.includes(panelId))
    writeJson(
      UNDOCKED_PANELS_KEY,
      list.filter((id) => id !== panelId),
    );
  forgetGroupEntry(panelId);
}

/** Drops the panel's map entry only (a group window's unload). */
export function forgetGroupEntry(panelId: string): void {
  const map = readMap(PANEL_FLOAT_GROUPS_KEY);
  if (panelId in map) {
    delete map[panelId];
    writeJson(PANEL_FLOAT_GROUPS_KEY, map);
  }
}

export function panelGroup(panelId: string): string | null {
  return readMap(PANEL_FLOAT_GROUPS_KEY)[panelId] ?? null;
}

export function activeFloatGroup(): string | null {
  const value = readLocal(ACTIVE_FLOAT_GROUP_KEY);
  return value ? value : null;
}

export function setActiveFloatGroup(gid: string | null): void {
  if (gid) writeLocal(ACTIVE_FLOAT_GROUP_KEY, gid);
  else removeLocal(ACTIVE_FLOAT_GROUP_KEY);
}

/** A page of this program with a `float` query, built from the current page's address. */
export function floatPageUrl(href: string, kind: string, extra: Record<string, string> = {}): string {
  const url = new URL(href);
  let query = `?float=${encodeURIComponent(kind)}`;
  for (const [k, v] of Object.entries(extra)) query += `&${k}=${encodeURIComponent(v)}`;
  // `origin` of a custom scheme can read "null"; protocol, host and path cannot.
  return `${url.protocol}//${url.host}${url.pathname}${query}`;
}

export function sendEvent(name: string, detail: unknown): void {
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    // No window to signal in.
  }
}
