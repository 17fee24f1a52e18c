import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { useDockVisibility } from "./visibility";

// A docked panel's api as the docking view hands it over: a flag and a change event.
function fakeApi(visible: boolean) {
  const listeners = new Set<() => void>();
  return {
    isVisible: visible,
    onDidVisibilityChange: (fn: () => void) => {
      listeners.add(fn);
      return { dispose: () => listeners.delete(fn) };
    },
    set(v: boolean) {
      this.isVisible = v;
      listeners.forEach((fn) => fn());
    },
    listeners,
  };
}

describe("a docked panel's visibility", () => {
  it("follows the panel's changes and lets go of them when the view goes", () => {
    const api = fakeApi(false);
    const { result, unmount } = renderHook(() => useDockVisibility(api));
    expect(result.current).toBe(false);
    act(() => api.set(true));
    expect(result.current).toBe(true);
    act(() => api.set(false));
    expect(result.current).toBe(false);
    unmount();
    expect(api.listeners.size).toBe(0);
  });

  it.each([
    ["no api", undefined],
    ["an api without the event (a test or an undocked page)", {}],
  ])("%s counts as shown", (_name, api) => {
    expect(renderHook(() => useDockVisibility(api)).result.current).toBe(true);
  });
});
