// The pure part of the cross-window tab drag: which window is under a screen point,
// when the pointer has left the page, and which drop zone a point in a panel names.

export interface WindowRect {
  label: string;
  kind: "main" | "group";
  groupId: string | null;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface TabDragTarget {
  kind: "main" | "group" | "self" | "invalid";
  label: string | null;
  groupId: string | null;
  allowed: boolean;
}

export type DropDirection = "within" | "left" | "right" | "above" | "below";

export const OUTSIDE_MARGIN = 8;
export const EDGE_FRACTION = 0.28;

/** Right and bottom edges are exclusive; other windows win over this one, groups over main. */
export function hitTestWindows(windows: readonly WindowRect[], x: number, y: number, ownLabel: string): TabDragTarget {
  const under = windows.filter((w) => x >= w.left && x < w.right && y >= w.top && y < w.bottom);
  if (under.length === 0) return { kind: "invalid", label: null, groupId: null, allowed: false };
  const others = under.filter((w) => w.label !== ownLabel);
  const pool = others.length > 0 ? others : under;
  const target = pool.find((w) => w.kind === "group") ?? pool[0]!;
  if (target.label === ownLabel) return { kind: "self", label: target.label, groupId: target.groupId, allowed: false };
  return { kind: target.kind, label: target.label, groupId: target.groupId, allowed: true };
}

export function isOutsidePage(x: number, y: number, width: number, height: number): boolean {
  return x < -OUTSIDE_MARGIN || y < -OUTSIDE_MARGIN || x > width + OUTSIDE_MARGIN || y > height + OUTSIDE_MARGIN;
}

/** fx, fy: the point's place in the content as fractions of its width and height. */
export function dropDirection(fx: number, fy: number): DropDirection {
  if (fx < EDGE_FRACTION) return "left";
  if (fx > 1 - EDGE_FRACTION) return "right";
  if (fy < EDGE_FRACTION) return "above";
  if (fy > 1 - EDGE_FRACTION) return "below";
  return "within";
}

/** The share of the content the drop overlay covers, in percent. */
export function overlayBox(direction: DropDirection): { left: number; top: number; width: number; height: number } {
  switch (direction) {
    case "left":
      return { left: 0, top: 0, width: 50, height: 100 };
    case "right":
      return { left: 50, top: 0, width: 50, height: 100 };
    case "above":
      return { left: 0, top: 0, width: 100, height: 50 };
    case "below":
      return { left: 0, top: 50, width: 100, height: 50 };
    default:
      return { left: 0, top: 0, width: 100, height: 100 };
  }
}

export function ghostWidth(width: number | null | undefined): number {
  const w = typeof width === "number" && Number.isFinite(width) ? Math.round(width) : 160;
  return Math.min(420, Math.max(120, w));
}

/** A screen point in physical pixels as a point of the page. */
export function screenToClient(sx: number, sy: number, inner: { x: number; y: number }, scale: number): { x: number; y: number } {
  const s = scale > 0 ? scale : 1;
  return { x: (sx - inner.x) / s, y: (sy - inner.y) / s };
}

/** Where the insertion line goes in a tab strip, from the strip's left edge. */
export function tabLineLeft(stripWidth: number, tabs: readonly { left: number; width: number }[], pointer: number | null): number {
  const lo = 2;
  const hi = Math.max(lo, stripWidth - 4);
  if (pointer === null) {
    const last = tabs[tabs.length - 1];
    return last ? Math.min(hi, Math.max(lo, last.left + last.width + 1)) : 4;
  }
  const p = Math.min(hi, Math.max(lo, pointer));
  let passed: { left: number; width: number } | undefined;
  for (const t of tabs) {
    if (t.left + t.width / 2 > p) return Math.max(lo, t.left);
    passed = t;
  }
  return passed ? Math.min(hi, passed.left + passed.width + 1) : p;
}
