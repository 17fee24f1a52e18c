// A modal PIN prompt drawn by the page. The PIN lives only in the input element and the
// promise's result: it is never stored, logged, or left in the DOM after the prompt closes.

export const DEFAULT_PIN_PROMPT = "Enter Trading PIN to confirm:";

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

/** The text the user typed, or null when they cancelled. */
export function promptTradingPin(text?: string | null): Promise<string | null> {
  if (typeof document === "undefined" || !document.body) return Promise.resolve(null);
  return new Promise((resolve) => {
    const backdrop = el("div", "pin-prompt-backdrop");
    Object.assign(backdrop.style, {
      position: "fixed",
      inset: "0",
      zIndex: "10000",
      display: "flex",
      alignItems: "center",
      justifyContent: "center",
      background: "rgba(0, 0, 0, 0.45)",
    });
    const dialog = el("form", "pin-prompt");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    const message = el("p", "pin-prompt-text", text ? text : DEFAULT_PIN_PROMPT);
    message.id = `pin-prompt-text-${Date.now()}`;
    dialog.setAttribute("aria-labelledby", message.id);
    const input = el("input", "pin-prompt-input");
    input.type = "password";
    input.autocomplete = "off";
    input.name = "trading-pin";
    input.setAttribute("aria-label", "Trading PIN");
    const actions = el("div", "pin-prompt-actions");
    const ok = el("button", "btn-live", "OK");
    ok.type = "submit";
    const cancel = el("button", "btn-secondary", "Cancel");
    cancel.type = "button";
    actions.append(ok, cancel);
    dialog.append(message, input, actions);
    backdrop.append(dialog);

    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    let done = false;
    const finish = (value: string | null) => {
      if (done) return;
      done = true;
      input.value = "";
      document.removeEventListener("keydown", onKey, true);
      backdrop.remove();
      previous?.focus?.();
      resolve(value);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        finish(null);
      }
    };
    dialog.addEventListener("submit", (e) => {
      e.preventDefault();
      finish(input.value);
    });
    cancel.addEventListener("click", () => finish(null));
    document.addEventListener("keydown", onKey, true);
    document.body.append(backdrop);
    input.focus();
  });
}
