import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { useAsync, useBusy } from "./hooks";

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("useAsync", () => {
  it("shows only the answer of the latest load when deps change quickly", async () => {
    const pending = new Map<string, ReturnType<typeof deferred<string>>>();
    const { result, rerender } = renderHook(
      ({ key }) =>
        useAsync(() => {
          const d = deferred<string>();
          pending.set(key, d);
          return d.promise;
        }, [key]),
      { initialProps: { key: "a" } },
    );
    rerender({ key: "b" });
    expect(result.current.loading).toBe(true);
    await act(async () => pending.get("b")!.resolve("second"));
    await act(async () => pending.get("a")!.resolve("first"));
    expect(result.current).toMatchObject({ loading: false, error: null, data: "second" });
  });

  it("turns a failure into its text, keeps the old data while reloading, and carries a flash", async () => {
    let next = deferred<number>();
    const { result } = renderHook(() => useAsync(() => next.promise));
    await act(async () => next.reject("OMS request failed (POST /api/oms/accounts): timeout"));
    expect(result.current).toMatchObject({ loading: false, data: null, error: "OMS request failed (POST /api/oms/accounts): timeout" });

    next = deferred<number>();
    act(() => result.current.reload({ flash: "Saved." }));
    expect(result.current).toMatchObject({ loading: true, flash: "Saved." });
    await act(async () => next.resolve(7));
    expect(result.current).toMatchObject({ loading: false, error: null, data: 7, flash: "Saved." });
  });
});

describe("useBusy", () => {
  it("is busy while the task runs, passes its failure on, and does nothing once the view is gone", async () => {
    let run!: ReturnType<typeof useBusy>[1];
    function Button() {
      const [busy, r] = useBusy();
      run = r;
      return <span>{busy ? "busy" : "idle"}</span>;
    }
    const { unmount } = render(<Button />);
    const d = deferred<string>();
    let outcome: Promise<string | undefined>;
    act(() => {
      outcome = run(() => d.promise);
    });
    expect(screen.getByText("busy")).toBeTruthy();
    await act(async () => d.resolve("done"));
    expect(await outcome!).toBe("done");
    expect(screen.getByText("idle")).toBeTruthy();

    await act(async () => {
      await expect(run(() => Promise.reject(new Error("nope")))).rejects.toThrow("nope");
    });
    expect(screen.getByText("idle")).toBeTruthy();

    unmount();
    let called = false;
    expect(await run(async () => ((called = true), "x"))).toBeUndefined();
    expect(called).toBe(false);
  });
});
