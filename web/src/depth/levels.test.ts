import { describe, expect, it } from "vitest";

import {
  depthHeadline,
  depthRowsByOrder,
  depthRowsByPrice,
  depthSummary,
  hasDepthLevels,
  illustrativeDepth,
  normalizeDepth,
  normalizeLevel,
  priceFromText,
} from "./levels";

const lv = (price: number, quantity: number, orderCount = 1, flag = "") => ({ price, quantity, orderCount, flag });

describe("level lists", () => {
  it.each([
    [{ price: "88.3", volume: 100, orders: 2, flags: ["dc"] }, lv(88.3, 100, 2, "dc")],
    [{ Price: 10, qty: "5", count: 3, flag: "x", flags: ["y"] }, lv(10, 5, 3, "x")],
    [{ price: null, Price: 7, quantity: null, Volume: 9, flag: "" }, lv(7, 9, 0, "")],
    [{ price: "abc", quantity: Infinity }, lv(0, 0, 0, "")],
    ["not a level", lv(0, 0, 0, "")],
  ])("normalises %j", (raw, want) => {
    expect(normalizeLevel(raw)).toEqual(want);
  });

  it("takes the first present key within a source and the first non-empty list across sources", () => {
    const detail = {
      mbo: { buyLevels: [], bids: [{ price: 1, quantity: 1 }], asks: [{ price: 2, quantity: 1 }] },
      mbp: { buyLevels: null },
      depth: { bids: [{ price: 3, quantity: 1 }] },
    };
    const { buyLevels, sellLevels } = normalizeDepth(detail);
    expect(buyLevels.map((l) => l.price)).toEqual([3]);
    expect(sellLevels.map((l) => l.price)).toEqual([2]);
    expect(normalizeDepth(null)).toEqual({ buyLevels: [], sellLevels: [] });
  });

  it.each([
    [{ mbo: { buyLevels: [{}] } }, true],
    [{ depth: { asks: [{}] } }, true],
    [{ mbo: { bids: [{}] }, depth: { buyLevels: [{}] } }, false],
    [{ mbo: { buyLevels: [] }, mbp: {} }, false],
    [[], false],
  ])("presence test of %j is %s", (detail, want) => {
    expect(hasDepthLevels(detail)).toBe(want);
  });
});

describe("illustrative ladder", () => {
  it("steps from the best bid and ask", () => {
    const { mbo, mbp } = illustrativeDepth({ bidPrice: 88.3, askPrice: 88.35 });
    const text = (l: { price: number; quantity: number; orderCount: number; flag: string }) =>
      `${l.price}/${l.quantity}/${l.orderCount}/${l.flag}`;
    expect(mbo.buyLevels.map(text)).toEqual([
      "88.3/1440/6/",
      "88.25/1300/5/dc",
      "88.2/1160/4/",
      "88.15/900/3/",
      "88.1/760/2/dc",
      "88.05/620/1/",
      "88/360/1/",
      "87.95/220/1/",
    ]);
    expect(mbo.sellLevels.map(text)).toEqual([
      "88.35/1760/7/dc",
      "88.4/1600/6/",
      "88.45/1320/5/",
      "88.5/1160/4/dc",
      "88.55/880/3/",
      "88.6/720/2/",
      "88.65/440/1/",
      "88.7/280/1/",
    ]);
    expect(mbp).toEqual(mbo);
  });

  it.each([
    [{ bidPrice: 25, askPrice: 0 }, 8, 0, 0.05],
    [{ bidPrice: 150, lastPrice: 1 }, 8, 8, 0.5],
    [{ lastPrice: 12 }, 8, 8, 0.01],
    [{ bidPrice: 0, askPrice: 0, lastPrice: 50 }, 0, 0, 0],
  ])("%j gives %i bids and %i asks", (prices, bids, asks, step) => {
    const { mbo } = illustrativeDepth(prices);
    expect([mbo.buyLevels.length, mbo.sellLevels.length]).toEqual([bids, asks]);
    if (bids > 1) expect(Math.round((mbo.buyLevels[0]!.price - mbo.buyLevels[1]!.price) * 100) / 100).toBe(step);
  });

  it.each([
    ["1,270.50", 1270.5],
    ["—", 0],
    ["", 0],
    [null, 0],
    [25, 25],
    [NaN, 0],
  ])("reads the price text %j as %d", (t, n) => {
    expect(priceFromText(t)).toBe(n);
  });
});

describe("depth tables", () => {
  it("sorts by order mode, bids high to low and asks low to high, unpriced levels last", () => {
    const rows = depthRowsByOrder({
      mbo: { buyLevels: [lv(10, 1), { price: "x", quantity: 5 }, lv(12, 2)], sellLevels: [lv(13, 3), lv(11.5, 1000, 1, "dc")] },
    });
    expect(rows).toHaveLength(8);
    expect(rows.slice(0, 3).map((r) => [r.buyPrice, r.buyVol, r.sellPrice, r.sellVol, r.sellFlag])).toEqual([
      ["12.00", "2", "11.50", "1,000", "dc"],
      ["10.00", "1", "13.00", "3", ""],
      ["0.00", "5", "", "", ""],
    ]);
    expect(rows[7]).toEqual({ id: "mbo-7", buyFlag: "", buyVol: "", buyPrice: "", sellPrice: "", sellVol: "", sellFlag: "" });
  });

  it("aggregates by price, counting a level of no orders as one and dropping price 0", () => {
    const rows = depthRowsByPrice({
      mbp: { buyLevels: [lv(88.3, 100, 1), lv(88.3, 200, 0), lv(88.3, 300, 2), lv(0, 999), lv(88.25, 50, 1)] },
    });
    expect(rows[0]).toMatchObject({ id: "mbp-0", buyPrice: "88.30", buyVol: "600", buyFlag: "4" });
    expect(rows[1]).toMatchObject({ buyPrice: "88.25", buyFlag: "1" });
    expect(rows[2]!.buyPrice).toBe("");
  });

  it("grows past eight rows with a deeper book", () => {
    const buys = Array.from({ length: 11 }, (_, i) => lv(100 - i, 1));
    expect(depthRowsByOrder({ mbo: { buyLevels: buys } })).toHaveLength(11);
  });
});

describe("summary and headline", () => {
  it.each([
    [{ lastPrice: 100 }, "92.00", "108.00"],
    [{ lowerCircuit: 90, circuitUpper: 111, lastPrice: 100 }, "90.00", "111.00"],
    [{}, "—", "—"],
    [{ lowerLock: 0, upperCap: "junk", lastPrice: 50 }, "—", "54.00"],
  ])("limits of %j are %s and %s", (detail, lower, upper) => {
    const s = depthSummary(detail);
    expect([s.lowerLock, s.upperCap]).toEqual([lower, upper]);
  });

  it("totals and averages each side from the unaggregated levels", () => {
    const s = depthSummary({ mbo: { buyLevels: [lv(10, 100), lv(20, 300)], sellLevels: [lv(5, 0)] } });
    expect(s).toMatchObject({ buyVol: "400", buyAvg: "17.50", sellVol: "—", sellAvg: "0.00" });
    expect(depthSummary({}).buyAvg).toBe("—");
  });

  it.each([
    [{ ltp: 12.5, name: "Agri", sector: "Auto" }, "12.50", "Agri", "Auto"],
    [{ lastPrice: 0, last: 3 }, "—", "", ""],
    [{ lastPrice: "n/a", last: 3, companyName: "X" }, "3.00", "X", ""],
  ])("headline of %j", (detail, last, company, sector) => {
    expect(depthHeadline(detail)).toEqual({ last, company, sector });
  });
});
