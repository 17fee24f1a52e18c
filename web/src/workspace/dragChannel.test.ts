import { afterEach, describe, expect, it, vi } from "vitest";

import {
  DRAG_SESSION_KEY,
  DROP_ZONE_KEY,
  HOVER_KEY,
  clearedHover,
  endSession,
  hoverRecord,
  listenToChannel,
  publishHover,
  readDropZone,
  readHoverText,
  releaseDropZone,
  sessionLive,
  startSession,
  writeDropZone,
} from "./dragChannel";

afterEach(() => localStorage.clear());

// The texts a window of an older page writes and reads: the keys' bytes must not move.
const HOVER_TEXT =
  '{"targetLabel":"group-g1","allowed":true,"screenX":640,"screenY":300,"title":"Trade Log","epoch":3,"sessionId":"42-0000000","at":1000,"clear":false}';
const CLEARED_TEXT =
  '{"targetLabel":null,"allowed":false,"screenX":null,"screenY":null,"title":null,"epoch":null,"sessionId":null,"at":1000,"clear":true}';
const ZONE_TEXT = '{"targetLabel":"main","surface":"panel","direction":"right","referencePanelId":"market-watch","at":1000}';

const hover = () =>
  hoverRecord({ targetLabel: "group-g1", screenX: 640, screenY: 300, title: "Trade Log", epoch: 3, sessionId: "42-0000000" }, 1000);

describe("channel records", () => {
  it.each([
    ["a hover", () => publishHover(hover()), HOVER_KEY, HOVER_TEXT],
    ["the end of a hover", () => publishHover(clearedHover(null, null, 1000)), HOVER_KEY, CLEARED_TEXT],
    [
      "a drop zone",
      () => writeDropZone({ targetLabel: "main", surface: "panel", direction: "right", referencePanelId: "market-watch", at: 1000 }),
      DROP_ZONE_KEY,
      ZONE_TEXT,
    ],
  ])("writes %s in the shared text", (_, write, key, text) => {
    write();
    expect(localStorage.getItem(key)).toBe(text);
  });

  it("reads back what it wrote, and what an older page wrote", () => {
    expect(readHoverText(HOVER_TEXT)).toEqual(hover());
    expect(readHoverText(CLEARED_TEXT)).toEqual(clearedHover(null, null, 1000));
    localStorage.setItem(DROP_ZONE_KEY, ZONE_TEXT);
    expect(readDropZone()).toEqual(JSON.parse(ZONE_TEXT));
  });

  it.each([
    ["no text", null],
    ["text that is not JSON", "{"],
    ["a list", "[1]"],
    ["no session field", '{"targetLabel":"main","allowed":true,"clear":false}'],
    ["allowed as text", '{"targetLabel":"main","allowed":"yes","sessionId":"s","clear":false}'],
    ["a number for the target", '{"targetLabel":7,"allowed":true,"sessionId":"s","clear":false}'],
  ])("refuses a hover record with %s", (_, text) => {
    expect(readHoverText(text)).toBeNull();
  });

  it("takes a wrongly typed side field of a hover as not given", () => {
    const read = readHoverText('{"targetLabel":"main","allowed":true,"screenX":"9","screenY":2,"title":5,"sessionId":"s","clear":false}');
    expect(read).toMatchObject({ targetLabel: "main", screenX: null, screenY: 2, title: null, epoch: null, at: 0 });
  });

  it.each([
    ["no target", '{"surface":"panel","direction":"right"}', null],
    ["a number for the target", '{"targetLabel":1}', null],
    ["not JSON", "nope", null],
    [
      "an unknown direction and surface",
      '{"targetLabel":"main","surface":"roof","direction":"up","referencePanelId":3}',
      { targetLabel: "main", surface: "panel", direction: "within", referencePanelId: null, at: 0 },
    ],
  ])("reads a drop zone with %s", (_, text, expected) => {
    localStorage.setItem(DROP_ZONE_KEY, text);
    expect(readDropZone()).toEqual(expected);
  });
});

describe("the drag session", () => {
  it("is live for its own id only, and ends with its hover and zone", () => {
    startSession("s1");
    writeDropZone({ targetLabel: "main", surface: "tabbar", direction: "within", referencePanelId: null, at: 1 });
    expect([sessionLive("s1"), sessionLive("s2"), sessionLive(null)]).toEqual([true, false, false]);
    endSession("s1");
    expect(localStorage.getItem(DRAG_SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(DROP_ZONE_KEY)).toBeNull();
    expect(readHoverText(localStorage.getItem(HOVER_KEY))).toMatchObject({ clear: true, sessionId: null });
  });

  it("an ended drag leaves a newer drag's session alone", () => {
    startSession("new");
    endSession("old");
    expect(sessionLive("new")).toBe(true);
  });

  it("a window takes down only the drop zone it wrote", () => {
    writeDropZone({ targetLabel: "group-g1", surface: "panel", direction: "left", referencePanelId: null, at: 1 });
    releaseDropZone("main");
    expect(readDropZone()?.targetLabel).toBe("group-g1");
    releaseDropZone("group-g1");
    expect(localStorage.getItem(DROP_ZONE_KEY)).toBeNull();
  });
});

describe("listening to the channel", () => {
  const storage = (key: string, newValue: string | null) => window.dispatchEvent(new StorageEvent("storage", { key, newValue }));

  it("hands on hovers from this window and others, read through the schema, and the session's end", () => {
    const hovers = vi.fn();
    const ended = vi.fn();
    const stop = listenToChannel({ hover: hovers, sessionEnded: ended });
    publishHover(hover());
    storage(HOVER_KEY, HOVER_TEXT);
    storage(HOVER_KEY, '{"allowed":1}');
    storage(DRAG_SESSION_KEY, "s2");
    storage(DRAG_SESSION_KEY, null);
    storage("quillmoor.other", null);
    expect(hovers.mock.calls.map(([r]) => r)).toEqual([hover(), hover(), null]);
    expect(ended).toHaveBeenCalledOnce();

    stop();
    publishHover(hover());
    storage(DRAG_SESSION_KEY, null);
    expect(hovers).toHaveBeenCalledTimes(3);
    expect(ended).toHaveBeenCalledOnce();
  });
});
