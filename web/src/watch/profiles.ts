// The nine watch profiles and the three the user edits, kept in browser storage.
import { readLocal, writeLocal } from "../services/storage";

export interface WatchProfile {
  id: string;
  label: string;
  editable: boolean;
}

export type WatchLists = Record<string, string[]>;

export const WATCHLISTS_KEY = "quillmoor.marketWatchlists.v1";
export const ALL_MARKET = "all-market";
export const EDITABLE_PROFILES = ["profile-1", "profile-2", "profile-3"] as const;

export const WATCH_PROFILES: readonly WatchProfile[] = Object.freeze([
  { id: ALL_MARKET, label: "All market", editable: false },
  { id: "profile-1", label: "1st profile", editable: true },
  { id: "profile-2", label: "2nd profile", editable: true },
  { id: "profile-3", label: "3rd profile", editable: true },
  { id: "sector", label: "Sector watch", editable: false },
  { id: "index", label: "Index watch", editable: false },
  { id: "future", label: "Future watch", editable: false },
  { id: "cap", label: "Cap watch", editable: false },
  { id: "portfolio", label: "Portfolio watch", editable: false },
]);

const DEFAULT_LISTS: Readonly<WatchLists> = Object.freeze({
  [ALL_MARKET]: [],
  "profile-1": ["BATA", "AGIL", "AKBL", "HBL", "LUCK", "OGDC", "PSO", "ENGRO", "FFC"],
  "profile-2": ["OGDC", "PSO", "ENGRO", "FFC", "HBL"],
  "profile-3": ["LUCK", "AGIL", "AKBL", "BATA"],
  sector: ["OGDC", "PSO", "ENGRO", "FFC"],
  index: ["OGDC", "HBL", "LUCK", "PSO", "ENGRO"],
  future: ["OGDC", "HBL", "LUCK"],
  cap: ["LUCK", "ENGRO", "PSO", "HBL"],
  portfolio: ["OGDC", "HBL", "LUCK"],
});

export function defaultWatchLists(): WatchLists {
  const lists: WatchLists = {};
  for (const [id, list] of Object.entries(DEFAULT_LISTS)) lists[id] = list.slice();
  return lists;
}

export function isEditableProfile(id: unknown): boolean {
  return (EDITABLE_PROFILES as readonly unknown[]).includes(id);
}

export function normalizeSymbol(value: unknown): string {
  return (value === undefined || value === null ? "" : String(value)).trim().toUpperCase();
}

/** Upper-cased, trimmed, without empties or repeats, first occurrence kept. */
export function normalizeSymbolList(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  const seen = new Set<string>();
  for (const item of list) {
    const symbol = normalizeSymbol(item);
    if (symbol === "" || seen.has(symbol)) continue;
    seen.add(symbol);
    out.push(symbol);
  }
  return out;
}

export function loadWatchProfiles(): WatchLists {
  const lists = defaultWatchLists();
  const text = readLocal(WATCHLISTS_KEY);
  if (text === null) return lists;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return lists;
  }
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return lists;
  for (const id of EDITABLE_PROFILES) {
    const list = (stored as Record<string, unknown>)[id];
    if (Array.isArray(list)) lists[id] = normalizeSymbolList(list);
  }
  return lists;
}

export function saveWatchProfiles(lists: WatchLists): void {
  const record: Record<string, string[]> = {};
  for (const id of EDITABLE_PROFILES) record[id] = normalizeSymbolList(lists[id]);
  writeLocal(WATCHLISTS_KEY, JSON.stringify(record));
}

export function addWatchSymbol(lists: WatchLists, profileId: string, symbol: unknown): WatchLists {
  if (!isEditableProfile(profileId)) return lists;
  const s = normalizeSymbol(symbol);
  const list = lists[profileId] ?? [];
  if (s === "" || list.includes(s)) return lists;
  const next = { ...lists, [profileId]: [...list, s] };
  saveWatchProfiles(next);
  return next;
}

export function removeWatchSymbol(lists: WatchLists, profileId: string, symbol: unknown): WatchLists {
  if (!isEditableProfile(profileId)) return lists;
  const s = normalizeSymbol(symbol);
  const list = lists[profileId] ?? [];
  if (!list.includes(s)) return lists;
  const next = { ...lists, [profileId]: list.filter((x) => x !== s) };
  saveWatchProfiles(next);
  return next;
}
