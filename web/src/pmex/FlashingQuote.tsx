// A price that flashes green when it rises and red when it falls.
import { useRef } from "react";

import { finiteNumber } from "../services/values";
import { formatFixed } from "./rules";

export function FlashingQuote({ value, decimals = 4 }: { value: unknown; decimals?: number }) {
  const n = finiteNumber(value);
  const last = useRef<number | null>(null);
  const flash = useRef<{ dir: "up" | "down"; count: number } | null>(null);
  if (n === undefined) {
    last.current = null;
  } else {
    if (last.current !== null && n !== last.current) {
      flash.current = { dir: n > last.current ? "up" : "down", count: (flash.current?.count ?? 0) + 1 };
    }
    last.current = n;
  }
  const f = flash.current;
  // Every other move names the twin of the fade, so it plays again on the same element
  // (a new element per move costs a remount and a fresh style at every tick).
  const again = f !== null && f.count % 2 === 0 ? " pmex-flash-again" : "";
  return (
    <span className={`pmex-quote${f ? ` pmex-flash-${f.dir}${again}` : ""}`} data-flash={f?.dir ?? ""}>
      {formatFixed(n, decimals)}
    </span>
  );
}
