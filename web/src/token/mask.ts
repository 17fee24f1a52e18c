const BULLETS = "•".repeat(32);

/**
 * A token as shown while masked: its start and end around 32 bullets. A short token would
 * show whole that way, so the visible ends never add up to more than half of it.
 */
export function maskToken(token: string): string {
  const chars = [...token];
  let head = 18;
  let tail = 12;
  if (head + tail > chars.length / 2) {
    const visible = Math.floor(chars.length / 2);
    head = Math.ceil(visible / 2);
    tail = visible - head;
  }
  return chars.slice(0, head).join("") + BULLETS + (tail > 0 ? chars.slice(chars.length - tail).join("") : "");
}
