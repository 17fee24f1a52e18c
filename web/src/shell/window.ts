// Handles on the application's windows, by label. Loaded on demand: most pages never
// touch another window.
import type { z } from "zod";

import { callShell, callShellFor, currentLabel, NOT_IN_SHELL, type CommandArgs } from "./core";
import { PhysicalPosition, PhysicalSize, type Position, type Size } from "./dpi";
import { listen, onceThrough, type EventHandler, type UnlistenFn } from "./event";
import {
  focusPayload,
  monitorPayload,
  payloadLabel,
  positionPayload,
  shellFlag,
  shellNumber,
  shellText,
  sizePayload,
  windowExists,
  windowLabels,
} from "./schema";

/** Events the shell sends about one window; each goes to the window it concerns. */
export const WindowEvent = {
  Created: "qm://created",
  Error: "qm://error",
  Resized: "qm://resized",
  Moved: "qm://moved",
  Focus: "qm://focus",
  CloseRequested: "qm://close-requested",
} as const;

export type CursorIcon =
  | "default"
  | "pointer"
  | "grab"
  | "grabbing"
  | "move"
  | "crosshair"
  | "text"
  | "wait"
  | "help"
  | "progress"
  | "copy"
  | "notAllowed"
  | "not-allowed"
  | (string & {});

export interface Monitor {
  name: string | null;
  size: PhysicalSize;
  position: PhysicalPosition;
  scaleFactor: number;
}

/** "created" and "qm://created" name the same window event. */
export function windowEventName(event: string): string {
  return event.includes("://") ? event : `qm://${event}`;
}

function toPhysicalSize(raw: unknown): PhysicalSize {
  const { width, height } = sizePayload.parse(raw);
  return new PhysicalSize(width, height);
}

function toPhysicalPosition(raw: unknown): PhysicalPosition {
  const { x, y } = positionPayload.parse(raw);
  return new PhysicalPosition(x, y);
}

function sizeArgs(size: Size): CommandArgs {
  return { width: size.width, height: size.height, logical: size.type === "Logical" };
}

function positionArgs(position: Position): CommandArgs {
  return { x: position.x, y: position.y, logical: position.type === "Logical" };
}

export class Window {
  readonly label: string;

  constructor(label: string) {
    this.label = label;
  }

  /** The window with this label, or null when there is none. */
  static async getByLabel(label: string): Promise<Window | null> {
    return (await callShellFor(windowExists, "window.exists", { label })) ? new Window(label) : null;
  }

  static async getAll(): Promise<Window[]> {
    const labels = await callShellFor(windowLabels, "window.get_all");
    return labels.map((label) => new Window(label));
  }

  /** The shell addresses the calling window as null, any other one by its label. */
  protected get target(): string | null {
    return this.label === currentLabel() ? null : this.label;
  }

  protected call(fn: string, args: CommandArgs = {}): Promise<unknown> {
    return callShell(`window.${fn}`, args, this.target);
  }

  protected query<T>(schema: z.ZodType<T>, fn: string): Promise<T> {
    return callShellFor(schema, `window.${fn}`, {}, this.target);
  }

  // Queries.
  title(): Promise<string> {
    return this.query(shellText, "title");
  }
  async innerSize(): Promise<PhysicalSize> {
    return toPhysicalSize(await this.call("inner_size"));
  }
  async outerSize(): Promise<PhysicalSize> {
    return toPhysicalSize(await this.call("outer_size"));
  }
  async innerPosition(): Promise<PhysicalPosition> {
    return toPhysicalPosition(await this.call("inner_position"));
  }
  async outerPosition(): Promise<PhysicalPosition> {
    return toPhysicalPosition(await this.call("outer_position"));
  }
  scaleFactor(): Promise<number> {
    return this.query(shellNumber, "scale_factor");
  }
  isMaximized(): Promise<boolean> {
    return this.query(shellFlag, "is_maximized");
  }
  isMinimized(): Promise<boolean> {
    return this.query(shellFlag, "is_minimized");
  }
  isVisible(): Promise<boolean> {
    return this.query(shellFlag, "is_visible");
  }
  isFocused(): Promise<boolean> {
    return this.query(shellFlag, "is_focused");
  }

  // Operations.
  async center(): Promise<void> {
    await this.call("center");
  }
  async close(): Promise<void> {
    await this.call("close");
  }
  async hide(): Promise<void> {
    await this.call("hide");
  }
  async show(): Promise<void> {
    await this.call("show");
  }
  async maximize(): Promise<void> {
    await this.call("maximize");
  }
  async minimize(): Promise<void> {
    await this.call("minimize");
  }
  async unminimize(): Promise<void> {
    await this.call("unminimize");
  }
  async toggleMaximize(): Promise<void> {
    await this.call("toggle_maximize");
  }
  async setFocus(): Promise<void> {
    await this.call("set_focus");
  }
  async startDragging(): Promise<void> {
    await this.call("start_dragging");
  }
  async setTitle(title: string): Promise<void> {
    await this.call("set_title", { title });
  }
  async setSize(size: Size): Promise<void> {
    await this.call("set_size", sizeArgs(size));
  }
  async setPosition(position: Position): Promise<void> {
    await this.call("set_position", positionArgs(position));
  }
  async setAlwaysOnTop(value: boolean): Promise<void> {
    await this.call("set_always_on_top", { value });
  }
  async setIgnoreCursorEvents(value: boolean): Promise<void> {
    await this.call("set_ignore_cursor_events", { value });
  }
  async setCursorIcon(icon: CursorIcon): Promise<void> {
    await this.call("set_cursor_icon", { icon });
  }

  // Window-scoped events.

  /**
   * Listens to one of this window's events ("created", "qm://resized", ...). Events that
   * name a window in their payload count only for this window; the others reach only the
   * window they concern, so a handle on another window never sees them.
   */
  listen(event: string, handler: EventHandler): Promise<UnlistenFn> {
    const name = windowEventName(event);
    return listen(name, (e) => {
      if (this.concerns(e.payload)) handler(e);
    });
  }

  /** Like `listen`, for the next matching event only. */
  once(event: string, handler: EventHandler): Promise<UnlistenFn> {
    return onceThrough((name, h) => this.listen(name, h), event, handler);
  }

  onResized(handler: EventHandler<PhysicalSize>): Promise<UnlistenFn> {
    return this.listen(WindowEvent.Resized, (e) => handler({ ...e, payload: toPhysicalSize(e.payload) }));
  }

  onMoved(handler: EventHandler<PhysicalPosition>): Promise<UnlistenFn> {
    return this.listen(WindowEvent.Moved, (e) => handler({ ...e, payload: toPhysicalPosition(e.payload) }));
  }

  onFocusChanged(handler: EventHandler<boolean>): Promise<UnlistenFn> {
    return this.listen(WindowEvent.Focus, (e) => handler({ ...e, payload: focusPayload.parse(e.payload).focused }));
  }

  onCloseRequested(handler: EventHandler<null>): Promise<UnlistenFn> {
    return this.listen(WindowEvent.CloseRequested, (e) => handler({ ...e, payload: null }));
  }

  private concerns(payload: unknown): boolean {
    const label = payloadLabel.parse(payload);
    return label !== null ? label === this.label : this.label === currentLabel();
  }
}

/** The window this page runs in. Throws outside the shell. */
export function getCurrentWindow(): Window {
  const label = currentLabel();
  if (label === null) throw new Error(NOT_IN_SHELL);
  return new Window(label);
}

/** The pointer's position on the screen, in physical pixels. */
export async function cursorPosition(): Promise<PhysicalPosition> {
  return toPhysicalPosition(await callShell("window.cursor_position"));
}

/** The monitor the current window is on, or null when the shell cannot tell. */
export async function currentMonitor(): Promise<Monitor | null> {
  const raw = monitorPayload.parse(await callShell("window.current_monitor"));
  if (!raw) return null;
  return {
    name: raw.name,
    size: toPhysicalSize(raw.size),
    position: toPhysicalPosition(raw.position),
    scaleFactor: raw.scaleFactor,
  };
}
