// Opening new application windows (each a web view of this page). Loaded on demand.
import { callShell, callShellFor, currentLabel, NOT_IN_SHELL, rejectionText } from "./core";
import { listen, type EventHandler, type ShellEvent, type UnlistenFn } from "./event";
import { createdPayload, errorPayload, windowExists, windowLabels } from "./schema";
import { Window, WindowEvent, windowEventName } from "./window";

export interface WebviewWindowOptions {
  /** The page to load; a full URL of the application's own origin. */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  resizable?: boolean;
  focus?: boolean;
  center?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  /** The owner window: destroyed with it and kept above it. */
  parent?: string | Window;
  visible?: boolean;
  shadow?: boolean;
}

export interface CreatedPayload {
  label: string;
}

export interface ErrorPayload {
  label: string;
  error: string;
}

type Outcome =
  { kind: "pending" } | { kind: "created"; event: ShellEvent<CreatedPayload> } | { kind: "error"; event: ShellEvent<ErrorPayload> };

const OPTION_KEYS = [
  "url",
  "title",
  "width",
  "height",
  "minWidth",
  "minHeight",
  "x",
  "y",
  "resizable",
  "focus",
  "center",
  "decorations",
  "transparent",
  "alwaysOnTop",
  "skipTaskbar",
  "parent",
  "visible",
  "shadow",
] as const;

/** The arguments of `window.create`, in a fixed order, without the options left unset. */
export function createArgs(label: string, options: WebviewWindowOptions): Record<string, unknown> {
  const args: Record<string, unknown> = { label };
  for (const key of OPTION_KEYS) {
    const value = options[key];
    if (value === undefined || value === null) continue;
    args[key] = value instanceof Window ? value.label : value;
  }
  return args;
}

const EXISTING: unique symbol = Symbol("existing window");

export class WebviewWindow extends Window {
  private outcome: Outcome = { kind: "pending" };
  private waiters: Array<() => void> = [];

  /**
   * Creates the window `label`. The shell answers at once and then reports "created" or
   * "error"; use `once("created")`, `once("error")` or `whenCreated()` to learn which.
   */
  constructor(label: string, options: WebviewWindowOptions | typeof EXISTING = {}) {
    super(label);
    if (options === EXISTING) {
      this.outcome = { kind: "created", event: { event: WindowEvent.Created, payload: { label }, id: -1 } };
      return;
    }
    void this.create(options);
  }

  static override async getByLabel(label: string): Promise<WebviewWindow | null> {
    return (await callShellFor(windowExists, "window.exists", { label })) ? new WebviewWindow(label, EXISTING) : null;
  }

  static override async getAll(): Promise<WebviewWindow[]> {
    const labels = await callShellFor(windowLabels, "window.get_all");
    return labels.map((label) => new WebviewWindow(label, EXISTING));
  }

  /**
   * Subscribes to the outcome first, so that a quick "created" cannot slip past, then asks
   * the shell for the window. A refused request counts as an "error" outcome.
   */
  private async create(options: WebviewWindowOptions): Promise<void> {
    const stops: UnlistenFn[] = [];
    try {
      stops.push(
        await listen(WindowEvent.Created, (e) => {
          const payload = createdPayload.safeParse(e.payload);
          if (payload.data?.label === this.label) this.settle({ kind: "created", event: { ...e, payload: payload.data } });
        }),
      );
      stops.push(
        await listen(WindowEvent.Error, (e) => {
          const payload = errorPayload.safeParse(e.payload);
          if (payload.data?.label === this.label) this.settle({ kind: "error", event: { ...e, payload: payload.data } });
        }),
      );
      if (this.outcome.kind === "pending") {
        this.waiters.push(() => stops.forEach((stop) => stop()));
        await callShell("window.create", createArgs(this.label, options));
      } else {
        stops.forEach((stop) => stop());
      }
    } catch (e) {
      stops.forEach((stop) => stop());
      this.settle({
        kind: "error",
        event: { event: WindowEvent.Error, payload: { label: this.label, error: rejectionText(e) }, id: -1 },
      });
    }
  }

  private settle(outcome: Exclude<Outcome, { kind: "pending" }>): void {
    if (this.outcome.kind !== "pending") return;
    this.outcome = outcome;
    const waiters = this.waiters;
    this.waiters = [];
    waiters.forEach((w) => w());
  }

  private whenSettled(callback: () => void): void {
    if (this.outcome.kind !== "pending") queueMicrotask(callback);
    else this.waiters.push(callback);
  }

  /**
   * Resolves true once the window exists, false when `timeoutMs` passed without an
   * outcome; rejects with the shell's error text when creation failed.
   */
  whenCreated(timeoutMs?: number): Promise<boolean> {
    return new Promise<boolean>((resolve, reject) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      if (timeoutMs !== undefined) timer = setTimeout(() => resolve(false), Math.max(0, timeoutMs));
      this.whenSettled(() => {
        if (timer !== undefined) clearTimeout(timer);
        const o = this.outcome;
        if (o.kind === "created") resolve(true);
        else if (o.kind === "error") reject(o.event.payload.error);
      });
    });
  }

  /**
   * "created" and "error" are answered from this window's creation outcome, also when it
   * is already known; any other window event is passed on to the shell.
   */
  override async once(event: string, handler: EventHandler): Promise<UnlistenFn> {
    const name = windowEventName(event);
    if (name !== WindowEvent.Created && name !== WindowEvent.Error) return super.once(event, handler);
    let cancelled = false;
    this.whenSettled(() => {
      const o = this.outcome;
      if (cancelled || o.kind === "pending") return;
      if ((name === WindowEvent.Created) === (o.kind === "created")) {
        handler(o.event);
      }
    });
    return () => {
      cancelled = true;
    };
  }
}

/** The window this page runs in. Throws outside the shell. */
export function getCurrentWebviewWindow(): WebviewWindow {
  const label = currentLabel();
  if (label === null) throw new Error(NOT_IN_SHELL);
  return new WebviewWindow(label, EXISTING);
}
