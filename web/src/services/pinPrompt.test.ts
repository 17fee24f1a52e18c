import { afterEach, describe, expect, it, vi } from "vitest";

import { DEFAULT_PIN_PROMPT, promptTradingPin } from "./pinPrompt";

const dialog = () => document.querySelector<HTMLFormElement>(".pin-prompt");
const input = () => document.querySelector<HTMLInputElement>(".pin-prompt-input")!;

afterEach(() => {
  document.body.innerHTML = "";
});

describe("promptTradingPin", () => {
  it("draws a modal with a masked input and resolves with what was typed", async () => {
    const prompt = vi.fn();
    window.prompt = prompt;
    const logs = (["log", "info", "debug", "warn", "error"] as const).map((m) => vi.spyOn(console, m));
    const answer = promptTradingPin("Confirm cancel of 2 orders:");
    expect(dialog()?.getAttribute("aria-modal")).toBe("true");
    expect(document.querySelector(".pin-prompt-text")?.textContent).toBe("Confirm cancel of 2 orders:");
    expect(input().type).toBe("password");
    expect(input().autocomplete).toBe("off");
    expect(document.activeElement).toBe(input());
    input().value = "4321";
    dialog()!.requestSubmit();
    await expect(answer).resolves.toBe("4321");
    expect(document.body.innerHTML).toBe("");
    expect(prompt).not.toHaveBeenCalled();
    for (const log of logs) expect(log).not.toHaveBeenCalled();
  });

  it("uses the default text", async () => {
    const answer = promptTradingPin();
    expect(document.querySelector(".pin-prompt-text")?.textContent).toBe(DEFAULT_PIN_PROMPT);
    document.querySelector<HTMLButtonElement>(".btn-secondary")!.click();
    await expect(answer).resolves.toBeNull();
  });

  it("resolves null on Escape and leaves no PIN behind", async () => {
    const answer = promptTradingPin();
    input().value = "9999";
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    await expect(answer).resolves.toBeNull();
    expect(document.body.innerHTML).not.toContain("9999");
    expect(dialog()).toBeNull();
    expect(JSON.stringify(localStorage)).not.toContain("9999");
    expect(JSON.stringify(sessionStorage)).not.toContain("9999");
  });
});
