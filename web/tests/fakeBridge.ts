// A native bridge for page tests, injected before the page's scripts run. It answers
// commands from a table the test can change at any time (window.__qmAnswers), records
// every message (window.__sent) and never touches the network.

/** `hold` keeps the answer back until the test calls window.__qmRelease(name). */
export type Answer = { value: unknown; delayMs?: number; hold?: string } | { reject: string; delayMs?: number; hold?: string };

export interface BridgeConfig {
  label: string;
  /** Keyed by "cmd", or "engine_probe GET /health" for one engine path. */
  answers: Record<string, Answer>;
}

export function installBridge(config: BridgeConfig): void {
  const w = window as unknown as Record<string, unknown>;
  const sent: string[] = [];
  w.__sent = sent;
  w.__qmAnswers = config.answers;
  const held = new Map<string, Array<() => void>>();
  const released = new Set<string>();
  w.__qmRelease = (name: string) => {
    released.add(name);
    for (const go of held.get(name) ?? []) go();
    held.delete(name);
  };
  let nextId = 1;
  const ipc: Record<string, unknown> = {
    label: config.label,
    onEvent: null,
    post: async (text: string) => {
      sent.push(text);
      const m = JSON.parse(text);
      const answers = w.__qmAnswers as Record<string, Answer>;
      if (m.kind === "shell") {
        if (m.fn === "event.listen") return JSON.stringify(nextId++);
        const own = answers[`shell ${m.fn}`];
        if (own && "reject" in own) throw new Error(own.reject);
        return JSON.stringify(own && "value" in own ? own.value : null);
      }
      const key = m.args && typeof m.args.path === "string" ? `${m.cmd} ${m.args.method} ${m.args.path}` : m.cmd;
      const answer = answers[key] ?? answers[m.cmd];
      if (!answer) throw new Error(`Command ${m.cmd} not found`);
      const hold = answer.hold;
      if (hold && !released.has(hold)) {
        await new Promise<void>((go) => held.set(hold, [...(held.get(hold) ?? []), go]));
      }
      if (answer.delayMs) await new Promise((r) => setTimeout(r, answer.delayMs));
      if ("reject" in answer) throw new Error(answer.reject);
      return JSON.stringify(answer.value ?? null);
    },
  };
  w.__QM_IPC__ = ipc;
}

/** The commands the page sent, in order, with their arguments. */
export interface SentCommand {
  cmd: string;
  args: Record<string, unknown>;
}
