// Shapes of the workspace records this page reads back: the saved workspace (layout file
// and browser copy) and the browser-storage records the windows share. Records that are
// written back or handed on keep every key they came with.
import type { SerializedDockview } from "dockview-react";
import { z } from "zod";

import { jsonRecord, onFirstUse, textList } from "../lib/schema";

export const SAVED_WORKSPACE_VERSION = 1;

export interface SavedWorkspace {
  version: number;
  layout: SerializedDockview;
  openPanels: string[];
  closedPanels: string[];
  activePanel: string | null;
  updatedAt: string;
}

// The docking view checks the layout's grid itself when it loads it; here only that the
// record carries one.
const presentLayout = z.custom<SerializedDockview>((v) => v !== undefined && v !== null);

export const savedWorkspaceSchema: z.ZodType<SavedWorkspace> = onFirstUse(() =>
  z.looseObject({
    version: z.literal(SAVED_WORKSPACE_VERSION),
    layout: presentLayout,
    // Written for reference; restoring reads only the layout and the closed list.
    openPanels: textList,
    closedPanels: textList,
    activePanel: z.string().nullable().catch(null),
    updatedAt: z.string().catch(""),
  }),
);

/**
 * A layout with a panel table (an object keyed by panel id). The grid is the docking
 * view's to check: it refuses a bad one whole when it loads it.
 */
export const dockLayoutSchema = onFirstUse(() =>
  z.custom<SerializedDockview>((v) => z.looseObject({ panels: jsonRecord }).safeParse(v).success),
);

/** A text-to-text map; entries with other values are dropped. */
export const textMapSchema = onFirstUse(() =>
  jsonRecord
    .transform((map) => {
      const out: Record<string, string> = {};
      for (const [k, v] of Object.entries(map)) if (typeof v === "string") out[k] = v;
      return out;
    })
    .catch({}),
);

/** One entry of a group window's panel list, before the catalog completes it. */
export const floatPanelEntrySchema = onFirstUse(() =>
  z.looseObject({
    id: z.string().min(1),
    title: z.string().catch(""),
    component: z.string().catch(""),
  }),
);

export type DockDirection = "within" | "left" | "right" | "above" | "below";

export interface PanelDockRequest {
  panelId: string;
  at?: number;
  referencePanelId?: string | null;
  direction?: DockDirection | null;
  screenX?: number | null;
  screenY?: number | null;
}

// Another window wrote it: a field of the wrong type counts as not given.
const orNull = <T extends z.ZodType>(schema: T) => schema.nullable().optional().catch(null);

export const panelDockRequestSchema: z.ZodType<PanelDockRequest> = onFirstUse(() =>
  z.looseObject({
    panelId: z.string().min(1),
    at: z.number().optional().catch(undefined),
    referencePanelId: orNull(z.string()),
    direction: orNull(z.enum(["within", "left", "right", "above", "below"])),
    screenX: orNull(z.number()),
    screenY: orNull(z.number()),
  }),
);

export const floatGroupAttachSchema = onFirstUse(() =>
  z.looseObject({
    groupId: z.string(),
    panel: z.unknown().optional(),
  }),
);
