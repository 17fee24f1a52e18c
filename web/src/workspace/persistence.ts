// The main window's workspace across runs: one SavedWorkspace record kept in browser
// storage and in the native layout file. The file wins on load; both copies always get
// the same record, browser storage first.
import type { DockviewApi, SerializedDockview } from "dockview-react";

import { isInShell } from "../shell/core";
import type { CommandName } from "../shell/commands";
import { invokeByName } from "../shell/core";
import { parsed } from "../lib/schema";
import { readLocal, removeLocal, writeLocal } from "../services/storage";
import { isRecord, type JsonRecord } from "../services/values";
import { dockLayoutSchema, SAVED_WORKSPACE_VERSION, savedWorkspaceSchema, type SavedWorkspace } from "./schema";

export { SAVED_WORKSPACE_VERSION, type SavedWorkspace } from "./schema";

export const WORKSPACE_STORAGE_KEY = "quillmoor.workspaceLayout";
export const CLOSED_LIST_LIMIT = 20;
export const SAVE_DELAY_MS = 400;

export const MISSING_LAYOUT = "Missing saved layout";
export const NO_RESTORABLE_PANELS = "No restorable panels in saved layout";

// Outside the application there is no file: the commands count as giving no value. The
// layout is native in design mode too, so a design session keeps its layout.
async function nativeCommand(name: Extract<CommandName, `workspace_${string}`>, args: JsonRecord = {}): Promise<unknown> {
  if (!isInShell()) return null;
  try {
    return await invokeByName(name, args);
  } catch {
    return null;
  }
}

function readBrowserCopy(): SavedWorkspace | null {
  const text = readLocal(WORKSPACE_STORAGE_KEY);
  if (!text) return null;
  try {
    return parsed(savedWorkspaceSchema, JSON.parse(text));
  } catch {
    return null;
  }
}

export async function loadSavedWorkspace(): Promise<SavedWorkspace | null> {
  const fromFile = await nativeCommand("workspace_load");
  const record = parsed(savedWorkspaceSchema, fromFile);
  if (record) {
    // The copy is the file's record as it stands, keys and order included.
    writeLocal(WORKSPACE_STORAGE_KEY, JSON.stringify(fromFile));
    return record;
  }
  return readBrowserCopy();
}

/** Writes both copies; resolves once native code has answered (or been skipped). */
export async function saveWorkspace(record: SavedWorkspace | null | undefined): Promise<void> {
  if (!isRecord(record) || record.version !== SAVED_WORKSPACE_VERSION) return;
  let text: string;
  try {
    text = JSON.stringify(record);
  } catch {
    return;
  }
  writeLocal(WORKSPACE_STORAGE_KEY, text);
  await nativeCommand("workspace_save", { layout: record });
}

export async function clearSavedWorkspace(): Promise<void> {
  removeLocal(WORKSPACE_STORAGE_KEY);
  await nativeCommand("workspace_clear");
}

// The React binding records its default tab under this name in every panel it creates;
// the panel gets the default tab without it, so the saved layout leaves it out.
const BINDING_DEFAULT_TAB = "props.defaultTabComponent";

/** The view's serialised layout as the workspace saves it. */
export function serialiseLayout(view: DockviewApi): SerializedDockview {
  const layout = view.toJSON();
  for (const panel of Object.values(layout.panels ?? {})) {
    if (panel && (panel as { tabComponent?: unknown }).tabComponent === BINDING_DEFAULT_TAB) {
      delete (panel as { tabComponent?: unknown }).tabComponent;
    }
  }
  return layout;
}

export function snapshotWorkspace(view: DockviewApi, closed: readonly string[], now: Date = new Date()): SavedWorkspace {
  return {
    version: SAVED_WORKSPACE_VERSION,
    layout: serialiseLayout(view),
    openPanels: view.panels.map((p) => p.id),
    closedPanels: [...closed],
    activePanel: view.activePanel?.id ?? null,
    updatedAt: now.toISOString(),
  };
}

export function persistWorkspace(view: DockviewApi | null | undefined, closed: readonly string[] = []): Promise<void> {
  if (!view) return Promise.resolve();
  return saveWorkspace(snapshotWorkspace(view, closed));
}

/** The recently closed list of a record: texts only, at most 20; unknown ids stay. */
export function closedPanelsOf(record: SavedWorkspace | null | undefined): string[] {
  const list = record?.closedPanels;
  if (!Array.isArray(list)) return [];
  return list.filter((id): id is string => typeof id === "string").slice(0, CLOSED_LIST_LIMIT);
}

// Keys under which the walk may find more groups.
function holdsNodes(value: unknown): boolean {
  if (Array.isArray(value)) return true;
  return isRecord(value) && ("type" in value || "views" in value || "root" in value);
}

function pruneNode(node: unknown, pruned: ReadonlySet<string>): void {
  if (Array.isArray(node)) {
    for (const child of node) pruneNode(child, pruned);
    return;
  }
  if (!isRecord(node)) return;
  if (Array.isArray(node.views)) {
    const views = node.views.filter((id) => !(typeof id === "string" && pruned.has(id)));
    node.views = views;
    if (typeof node.activeView === "string" && pruned.has(node.activeView)) {
      if (views.length > 0) node.activeView = views[0];
      else delete node.activeView;
    }
  }
  // Tab groups name panels too; a stale member would make the whole layout unloadable.
  if (Array.isArray(node.panelIds)) {
    node.panelIds = node.panelIds.filter((id) => !(typeof id === "string" && pruned.has(id)));
  }
  for (const [key, value] of Object.entries(node)) {
    if (key === "views" || key === "panelIds") continue;
    if (key === "data" || key === "root" ? typeof value === "object" && value !== null : holdsNodes(value)) {
      pruneNode(value, pruned);
    }
  }
}

/**
 * A copy of a saved layout without the panels that fail the test; throws the texts the
 * workspace reports when nothing can be restored.
 */
export function pruneLayout(layout: unknown, allowed: (id: string) => boolean): SerializedDockview {
  if (!isRecord(layout)) throw new Error(MISSING_LAYOUT);
  const copy = parsed(dockLayoutSchema, JSON.parse(JSON.stringify(layout)));
  if (!copy) throw new Error(NO_RESTORABLE_PANELS);
  const panels = copy.panels;
  const pruned = new Set<string>();
  for (const id of Object.keys(panels)) {
    if (!allowed(id)) {
      delete panels[id];
      pruned.add(id);
    }
  }
  if (pruned.size > 0) {
    pruneNode(copy.grid, pruned);
    if (Array.isArray(copy.floatingGroups)) pruneNode(copy.floatingGroups, pruned);
  }
  if (Object.keys(panels).length === 0) throw new Error(NO_RESTORABLE_PANELS);
  return copy;
}

/** Prunes and loads a record's layout into the view, or throws. */
export function restoreWorkspaceLayout(
  view: DockviewApi,
  record: SavedWorkspace | null | undefined,
  allowed: (id: string) => boolean,
): void {
  const layout = pruneLayout(record?.layout, allowed);
  view.fromJSON(layout);
  remaximise(view, layout);
}

// The docking view drops a restored maximised group again when it then activates another
// group (a floating one, say); the user had both, so put the maximised one back.
function remaximise(view: DockviewApi, layout: SerializedDockview): void {
  const location = (layout.grid as { maximizedNode?: { location?: unknown } }).maximizedNode?.location;
  if (!Array.isArray(location) || view.hasMaximizedGroup()) return;
  let node: unknown = layout.grid.root;
  for (const index of location) {
    const children = isRecord(node) && Array.isArray(node.data) ? node.data : null;
    node = children && typeof index === "number" ? children[index] : undefined;
  }
  if (!isRecord(node) || node.type !== "leaf" || !isRecord(node.data) || typeof node.data.id !== "string") return;
  const group = view.getGroup(node.data.id);
  if (group && group.api.location.type === "grid") group.api.maximize();
}

export interface SaveScheduler {
  schedule(): void;
  flush(): void;
  cancel(): void;
  /** While set, no timed or flushed save runs. */
  setRestoring(on: boolean): void;
  isRestoring(): boolean;
  /** Persists now, whatever the flag says; the end of a start or reset uses it. */
  saveNow(): Promise<void>;
  /** The last save started, for callers that need it to have reached native code. */
  lastSave(): Promise<void>;
}

export function createSaveScheduler(opts: {
  view: () => DockviewApi | null | undefined;
  closed: () => readonly string[];
  delayMs?: number;
}): SaveScheduler {
  const delay = opts.delayMs ?? SAVE_DELAY_MS;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let restoring = false;
  let last: Promise<void> = Promise.resolve();

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const saveNow = () => {
    last = persistWorkspace(opts.view(), opts.closed());
    return last;
  };

  return {
    schedule() {
      if (restoring || !opts.view()) return;
      cancel();
      timer = setTimeout(() => {
        timer = null;
        if (!restoring && opts.view()) void saveNow();
      }, delay);
    },
    flush() {
      cancel();
      if (!restoring && opts.view()) void saveNow();
    },
    cancel,
    setRestoring(on) {
      restoring = on;
    },
    isRestoring: () => restoring,
    saveNow,
    lastSave: () => last,
  };
}
