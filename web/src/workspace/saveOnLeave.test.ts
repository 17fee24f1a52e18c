import { describe, expect, it, vi } from "vitest";

import { BEFORE_CLOSE_EVENT, installSaveOnLeave } from "./saveOnLeave";

function hide() {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
  document.dispatchEvent(new Event("visibilitychange"));
}

function show() {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("saving when the page goes", () => {
  it.each([
    ["the program closing", () => window.dispatchEvent(new CustomEvent(BEFORE_CLOSE_EVENT))],
    ["page-hide", () => window.dispatchEvent(new Event("pagehide"))],
    ["unload", () => window.dispatchEvent(new Event("beforeunload"))],
    ["hidden", hide],
  ])("flushes synchronously on %s", (_name, fire) => {
    const flush = vi.fn();
    const off = installSaveOnLeave(window, document, flush);
    fire();
    expect(flush).toHaveBeenCalledTimes(1);
    off();
    show();
  });

  it("the shell's close sequence (all three signals in one go) saves once; a later hide saves again", async () => {
    const flush = vi.fn();
    const off = installSaveOnLeave(window, document, flush);
    window.dispatchEvent(new CustomEvent(BEFORE_CLOSE_EVENT));
    window.dispatchEvent(new Event("pagehide"));
    hide();
    expect(flush).toHaveBeenCalledTimes(1);
    await Promise.resolve();
    show();
    hide();
    expect(flush).toHaveBeenCalledTimes(2);
    off();
    show();
    window.dispatchEvent(new Event("pagehide"));
    expect(flush).toHaveBeenCalledTimes(2);
  });

  it("becoming visible saves nothing", () => {
    const flush = vi.fn();
    const off = installSaveOnLeave(window, document, flush);
    show();
    expect(flush).not.toHaveBeenCalled();
    off();
  });
});
