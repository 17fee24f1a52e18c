// Shortening a text to the room it has, at a word: the longest run of whole words that
// fits, followed by an ellipsis; the full text stays in the element's title.
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

import { measureText, textMetricsOf } from "../table/widths";

const ELLIPSIS = "…";

/** The text as it fits `room` pixels: whole, the leading words and "…", or "" when not even
 *  the first word fits. Dashes and other separators between words go with the cut. */
export function fitAtWord(text: string, room: number, measure: (t: string) => number): string {
  if (!text || measure(text) <= room) return text;
  const words = text.split(/\s+/).filter(Boolean);
  for (let n = words.length - 1; n > 0; n--) {
    const head = words
      .slice(0, n)
      .join(" ")
      .replace(/[\s\p{P}]+$/u, "");
    if (!head) continue;
    const shown = head + ELLIPSIS;
    if (measure(shown) <= room) return shown;
  }
  return "";
}

/** The text shortened to the room it has: the width of `slot` (an element that takes the
 *  room left to the text) and the element's own max-width, whichever is less; measured in
 *  the font of the element `ref` draws it in, again on every resize and font load. */
export function useFitAtWord(text: string, ref: RefObject<HTMLElement | null>, slot?: RefObject<HTMLElement | null>): string {
  const [shown, setShown] = useState(text);
  const frame = useRef(0);
  useLayoutEffect(() => {
    const el = ref.current;
    const room = slot?.current ?? null;
    if (!el) {
      setShown(text);
      return;
    }
    const fit = () => {
      const metrics = textMetricsOf(el);
      const style = getComputedStyle(el);
      const borders = (Number.parseFloat(style.borderLeftWidth) || 0) + (Number.parseFloat(style.borderRightWidth) || 0);
      const max = Number.parseFloat(style.maxWidth);
      let width = room ? room.clientWidth : Number.POSITIVE_INFINITY;
      if (Number.isFinite(max) && style.maxWidth.endsWith("px")) width = Math.min(width, max);
      if (!Number.isFinite(width)) {
        setShown(text);
        return;
      }
      // The element's own padding and border take room too.
      setShown(fitAtWord(text, width - metrics.padding - borders, (t) => measureText(t, metrics)));
    };
    fit();
    if (typeof ResizeObserver === "undefined" || !room) return;
    const observer = new ResizeObserver(() => {
      cancelAnimationFrame(frame.current);
      frame.current = requestAnimationFrame(fit);
    });
    observer.observe(room);
    const fonts = document.fonts;
    fonts?.addEventListener?.("loadingdone", fit);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame.current);
      fonts?.removeEventListener?.("loadingdone", fit);
    };
  }, [text, ref, slot]);
  return shown;
}
