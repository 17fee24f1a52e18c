// The storage channel between a tab drag's source window and the window under the
// cursor. The source writes the session id and where the cursor hovers; the target
// writes the drop zone it marks. Windows of another page version share these keys and
// record shapes, so both stay as they are; every record read here went through a schema.
import { z } from "zod";

import { onFirstUse, parsed } from "../lib/schema";
import { readLocal, removeLocal, writeLocal } from "../services/storage";
import type { DropDirection } from "./dragGeometry";
import { readJson, writeJson } from "./records";

export const DRAG_SESSION_KEY = "quillmoor.crossWindowTabDragSession";
export const HOVER_KEY = "quillmoor.crossWindowTabHover";
export const HOVER_EVENT = "quillmoor:cross-window-tab-hover";
export const DROP_ZONE_KEY = "quillmoor.crossWindowDropZone";

export interface TabDragHover {
  targetLabel: string | null;
  allowed: boolean;
  screenX: number | null;
  screenY: number | null;
  title: string | null;
  epoch: number | null;
  sessionId: string | null;
  at: number;
  clear: boolean;
}

export interface DropZone {
  targetLabel: string;
  surface: "tabbar" | "panel";
  direction: DropDirection;
  referencePanelId: string | null;
  at: number;
}

const DIRECTIONS = ["within", "left", "right", "above", "below"] as const;

// A field of the wrong type counts as not given; the fields a reader decides on must be there.
const orNull = <T extends z.ZodType>(schema: T) => schema.nullable().catch(null);

export const tabDragHoverSchema: z.ZodType<TabDragHover> = onFirstUse(() =>
  z.looseObject({
    targetLabel: z.string().nullable(),
    allowed: z.boolean(),
    screenX: orNull(z.number()),
    screenY: orNull(z.number()),
    title: orNull(z.string()),
    epoch: orNull(z.number()),
    sessionId: z.string().nullable(),
    at: z.number().catch(0),
    clear: z.boolean(),
  }),
);

export const dropZoneSchema: z.ZodType<DropZone> = onFirstUse(() =>
  z.looseObject({
    targetLabel: z.string(),
    surface: z.enum(["tabbar", "panel"]).catch("panel"),
    direction: z.enum(DIRECTIONS).catch("within"),
    referencePanelId: orNull(z.string()),
    at: z.number().catch(0),
  }),
);

export interface HoverAt {
  targetLabel: string;
  screenX: number;
  screenY: number;
  title: string;
  epoch: number;
  sessionId: string;
}

/** The record that says the drag hovers over that window, in the written key order. */
export function hoverRecord(at: HoverAt, now: number = Date.now()): TabDragHover {
  return {
    targetLabel: at.targetLabel,
    allowed: true,
    screenX: at.screenX,
    screenY: at.screenY,
    title: at.title,
    epoch: at.epoch,
    sessionId: at.sessionId,
    at: now,
    clear: false,
  };
}

/** The record that says no window is hovered (for that drag, or for none). */
export function clearedHover(epoch: number | null, sessionId: string | null, now: number = Date.now()): TabDragHover {
  return {
    targetLabel: null,
    allowed: false,
    screenX: null,
    screenY: null,
    title: null,
    epoch,
    sessionId,
    at: now,
    clear: true,
  };
}

/** Tells the other windows through storage and this one through an event. */
export function publishHover(record: TabDragHover): void {
  writeJson(HOVER_KEY, record);
  try {
    window.dispatchEvent(new CustomEvent(HOVER_EVENT, { detail: record }));
  } catch {
    // No window to signal in.
  }
}

export function readHover(value: unknown): TabDragHover | null {
  return parsed(tabDragHoverSchema, value);
}

/** A hover record's storage text; text that is not JSON is no record. */
export function readHoverText(text: string | null): TabDragHover | null {
  if (text === null) return null;
  try {
    return readHover(JSON.parse(text));
  } catch {
    return null;
  }
}

export function readDropZone(): DropZone | null {
  return parsed(dropZoneSchema, readJson(DROP_ZONE_KEY));
}

export function writeDropZone(zone: DropZone): void {
  writeJson(DROP_ZONE_KEY, zone);
}

/** Takes down the drop zone when this window wrote it. */
export function releaseDropZone(ownLabel: string): void {
  if (readDropZone()?.targetLabel === ownLabel) removeLocal(DROP_ZONE_KEY);
}

export function startSession(sessionId: string): void {
  writeLocal(DRAG_SESSION_KEY, sessionId);
}

/** Whether the drag this id names is the one running now. */
export function sessionLive(sessionId: string | null): boolean {
  return Boolean(sessionId) && readLocal(DRAG_SESSION_KEY) === sessionId;
}

/** Ends the session and its records, unless a newer drag has taken the channel. */
export function endSession(sessionId: string | null): void {
  const stored = readLocal(DRAG_SESSION_KEY);
  if (stored && sessionId && stored !== sessionId) return;
  removeLocal(DRAG_SESSION_KEY);
  publishHover(clearedHover(null, null));
  removeLocal(DROP_ZONE_KEY);
}

export interface ChannelListener {
  /** A hover record, from this window or another; null for one that could not be read. */
  hover(record: TabDragHover | null): void;
  /** The running session ended in some window. */
  sessionEnded(): void;
}

/** Listens to the channel in this window; the returned function stops. */
export function listenToChannel(listener: ChannelListener): () => void {
  const onHoverEvent = (e: Event) => listener.hover(readHover((e as CustomEvent<unknown>).detail ?? null));
  const onStorage = (e: StorageEvent) => {
    if (e.key === HOVER_KEY) listener.hover(readHoverText(e.newValue));
    else if (e.key === DRAG_SESSION_KEY && e.newValue === null) listener.sessionEnded();
  };
  window.addEventListener(HOVER_EVENT, onHoverEvent);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(HOVER_EVENT, onHoverEvent);
    window.removeEventListener("storage", onStorage);
  };
}
