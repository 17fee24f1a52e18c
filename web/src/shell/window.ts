// Handles on the application's windows, by label. Loaded on demand: most pages never
// touch another window.
import { callShell, currentLabel, NOT_IN_SHELL, type CommandArgs } from "./core";
import { PhysicalPosition, PhysicalSize, type Position, type Size } from "./dpi";
import { listen, onceThrough, type EventHandler, type ShellEvent, type UnlistenFn } from "./event";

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

interface RawSize {
  width: number;
  height: number;
}
interface RawPosition {
  x: number;
  y: number;
}

/** "created" and "qm://created" name the same window event. */
export function windowEventName(event: string): string {
  return event.includes("://") ? event : `qm://${event}`;
}

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function toPhysicalSize(raw: RawSize | null | undefined): PhysicalSize {
  return new PhysicalSize(num(raw?.width), num(raw?.height));
}

function toPhysicalPosition(raw: RawPosition | null | undefined): PhysicalPosition {
  return new PhysicalPosition(num(raw?.x), num(raw?.y));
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
    return (await callShell<boolean>("window.exists", { label })) ? new Window(label) : null;
  }

  static async getAll(): Promise<Window[]> {
    const labels = await callShell<string[]>("window.get_all");
    return (Array.isArray(labels) ? labels : []).map((label) => new Window(label));
  }

  /** The shell addresses the calling window as null, any other one by its label. */
  protected get target(): string | null {
    return this.label === currentLabel() ? null : this.label;
  }

  protected call<T = null>(fn: string, args: CommandArgs = {}): Promise<T> {
    return callShell<T>(`window.${fn}`, args, this.target);
  }

  // Queries.
  title(): Promise<string> {
    return this.call<string>("title");
  }
  async innerSize(): Promise<PhysicalSize> {
    return toPhysicalSize(await this.call<RawSize>("inner_size"));
  }
  async outerSize(): Promise<PhysicalSize> {
    return toPhysicalSize(await this.call<RawSize>("outer_size"));
  }
  async innerPosition(): Promise<PhysicalPosition> {
    return toPhysicalPosition(await this.call<RawPosition>("inner_position"));
  }
  async outerPosition(): Promise<PhysicalPosition> {
    return toPhysicalPosition(await this.call<RawPosition>("outer_position"));
  }
  scaleFactor(): Promise<number> {
    return this.call<number>("scale_factor");
  }
  isMaximized(): Promise<boolean> {
    return this.call<boolean>("is_maximized");
  }
  isMinimized(): Promise<boolean> {
    return this.call<boolean>("is_minimized");
  }
  isVisible(): Promise<boolean> {
    return this.call<boolean>("is_visible");
  }
  isFocused(): Promise<boolean> {
    return this.call<boolean>("is_focused");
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
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
    const name = windowEventName(event);
    return listen<T>(name, (e: ShellEvent<T>) => {
      if (this.concerns(e.payload)) handler(e);
    });
  }

  /** Like `listen`, for the next matching event only. */
  once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
    return onceThrough<T>((name, h) => this.listen<T>(name, h), event, handler);
  }

  onResized(handler: EventHandler<PhysicalSize>): Promise<UnlistenFn> {
    return this.listen<RawSize>(WindowEvent.Resized, (e) => handler({ ...e, payload: toPhysicalSize(e.payload) }));
  }

  onMoved(handler: EventHandler<PhysicalPosition>): Promise<UnlistenFn> {
    return this.listen<RawPosition>(WindowEvent.Moved, (e) => handler({ ...e, payload: toPhysicalPosition(e.payload) }));
  }

  onFocusChanged(handler: EventHandler<boolean>): Promise<UnlistenFn> {
    return this.listen<{ focused?: unknown }>(WindowEvent.Focus, (e) => handler({ ...e, payload: e.payload?.focused === true }));
  }

  onCloseRequested(handler: EventHandler<null>): Promise<UnlistenFn> {
    return this.listen<unknown>(WindowEvent.CloseRequested, (e) => handler({ ...e, payload: null }));
  }

  private concerns(payload: unknown): boolean {
    if (payload && typeof payload === "object" && typeof (payload as { label?: unknown }).label === "string") {
      return (payload as { label: string }).label === this.label;
    }
    return this.label === currentLabel();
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
  return toPhysicalPosition(await callShell<RawPosition>("window.cursor_position"));
}

/** The monitor the current window is on, or null when the shell cannot tell. */
export async function currentMonitor(): Promise<Monitor | null> {
  const raw = await callShell<{ name?: unknown; size?: RawSize; position?: RawPosition; scaleFactor?: unknown } | null>(
    "window.current_monitor",
  );
  if (!raw || typeof raw !== "object") return null;
  return {
    name: typeof raw.name === "string" ? raw.name : null,
    size: toPhysicalSize(raw.size),
    position: toPhysicalPosition(raw.position),
    scaleFactor: typeof raw.scaleFactor === "number" && raw.scaleFactor > 0 ? raw.scaleFactor : 1,
  };
}
