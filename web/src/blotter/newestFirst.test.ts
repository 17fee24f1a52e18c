import { describe, expect, it } from "vitest";

import { newestFirst } from "./newestFirst";

describe("newest first", () => {
  it.each([
    ["oldest first from a reload", [101, 102, 103], [103, 102, 101]],
    ["ids as numbers and as texts compare as numbers", ["9", 17, "100"], ["100", 17, "9"]],
    ["rows without a usable id go last, in their order", [null, 5, "x", 7, undefined], [7, 5, null, "x", undefined]],
    ["a blank or boolean id is no usable id", [" ", 3, true], [3, " ", true]],
  ])("%s", (_name, ids, expected) => {
    expect(newestFirst(ids.map((order_id) => ({ order_id }))).map((r) => r.order_id)).toEqual(expected);
  });

  it("keeps two rows of one id in their order", () => {
    const rows = [{ order_id: 4, state: "new" }, { order_id: 4, state: "filled" }, { order_id: 8 }];
    expect(newestFirst(rows)).toEqual([rows[2], rows[0], rows[1]]);
  });
});
