// @vitest-environment node
// The terminal table in Chromium with the real font: natural widths measured by the
// page's own function, stored width records, fitting and the resize drag.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { openFixture, startFixture, type FixtureHarness, type FixturePage } from "../workspace/fixture/harness";
import type { ColumnDef } from "./widths";

vi.setConfig({ testTimeout: 120_000 });

let h: FixtureHarness;
let p: FixturePage;
beforeAll(async () => {
  h = await startFixture();
  p = await openFixture(h, { noBridge: true }, { query: "?table=1" });
  await p.page.waitForFunction(() => Boolean((window as unknown as { __table?: unknown }).__table));
  await p.page.evaluate(installCutCheck);
}, 120_000);
afterAll(async () => {
  await p?.close();
  await h?.close();
});

// Runs in the page: `__cutTexts(selector)` lists the texts of the matching elements that
// are drawn wider than their box, to the fraction of a pixel. Whole-pixel scrollWidth and
// clientWidth miss an overflow below one pixel, which still ends in an ellipsis.
function installCutCheck(): void {
  (window as any).__cutTexts = (selector: string) => {
    const range = document.createRange();
    return [...document.querySelectorAll<HTMLElement>(selector)]
      .filter((el) => {
        if (el.clientWidth === 0) return false;
        range.selectNodeContents(el);
        const s = getComputedStyle(el);
        const room = el.getBoundingClientRect().width - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
        return range.getBoundingClientRect().width > room + 0.01 || el.scrollWidth > el.clientWidth;
      })
      .map((el) => el.textContent);
  };
}

interface Shown {
  widths: number[];
  fitted: boolean;
  tableWidth: number;
  labelsFit: boolean;
  stored: string | null;
}

async function show(columns: ColumnDef[], width: number, storageKey?: string, stored?: string | null): Promise<Shown> {
  return p.page.evaluate(
    async ({ columns, width, storageKey, stored }) => {
      if (storageKey) {
        if (stored === null || stored === undefined) localStorage.removeItem(storageKey);
        else localStorage.setItem(storageKey, stored);
      }
      (window as any).__table.show({ columns, rows: [{ id: 1 }], storageKey, width });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await new Promise((r) => setTimeout(r, 50));
      const wrap = document.querySelector(".terminal-table-wrap")!;
      const ths = [...document.querySelectorAll<HTMLElement>(".terminal-table th")];
      return {
        widths: ths.map((th) => Math.round(th.getBoundingClientRect().width)),
        fitted: wrap.classList.contains("terminal-table-wrap--fit"),
        tableWidth: Math.round(document.querySelector(".terminal-table")!.getBoundingClientRect().width),
        labelsFit: (window as any).__cutTexts(".terminal-th-label").length === 0,
        stored: storageKey ? localStorage.getItem(storageKey) : null,
      };
    },
    { columns, width, storageKey, stored },
  );
}

/** What the page's own functions say the columns should be. */
function expected(columns: ColumnDef[], width: number, stored: Record<string, number> = {}) {
  return p.page.evaluate(
    ({ columns, width, stored }) => {
      const t = (window as any).__table;
      const widths: Record<string, number> = {};
      columns.forEach((c: ColumnDef) => {
        widths[c.key] = stored[c.key] ?? t.naturalWidth(c);
      });
      return { natural: widths, fit: t.fitColumns(columns, widths, width) };
    },
    { columns, width, stored },
  );
}

const watch: ColumnDef[] = [
  { key: "symbol", label: "Symbol" },
  { key: "ltp", label: "LTP", align: "right" },
  { key: "change", label: "Change %", width: 40 },
  { key: "volume", label: "Total Volume", width: "120px", minWidth: 50 },
];

describe("natural widths and fitting, measured by the page", () => {
  it("a label's measured width is the canvas width of its upper-case text plus letter spacing", async () => {
    const [symbol, empty, wide] = await p.page.evaluate(() => {
      const t = (window as any).__table;
      return [t.measure("Symbol"), t.measure(""), t.measure("Total Volume")];
    });
    expect(empty).toBe(0);
    expect(symbol).toBeGreaterThan(20);
    expect(wide).toBeGreaterThan(symbol);
  });

  it.each([
    ["a wide panel shares the spare room", 900, true],
    ["exactly the natural sum is fitted with nothing to share", "sum", true],
    ["a panel narrower than the columns scrolls", 200, false],
  ] as const)("%s", async (_name, width, fitted) => {
    const { natural } = await expected(watch, 10_000);
    const sum = Object.values(natural).reduce((a, b) => a + b, 0);
    const panel = width === "sum" ? sum : width;
    const { fit } = await expected(watch, panel);
    const shown = await show(watch, panel);
    expect(shown.fitted).toBe(fitted);
    expect(shown.widths).toEqual(fit.widths);
    expect(shown.tableWidth).toBe(fitted ? panel : sum);
    expect(shown.labelsFit).toBe(true);
    if (width === "sum") expect(shown.widths).toEqual(Object.values(natural));
    if (fitted) expect(shown.widths.reduce((a, b) => a + b, 0)).toBe(panel);
  });
});

describe("measured in the font the table draws in", () => {
  // A face wider than the body's: measuring with the body's font would cut these.
  const font = '"DejaVu Serif", serif';
  const columns: ColumnDef[] = [
    { key: "market", label: "Market", width: 40, minWidth: 30 },
    { key: "last", label: "Last Price", width: 56 },
    { key: "vol", label: "Total Volume", width: 60 },
  ];
  const rows = [
    { id: "a", market: "REG", last: "7,450.00", vol: "12,345,678" },
    { id: "b", market: "FUT", last: "1,269.50", vol: "98" },
  ];

  async function drawn(width: number) {
    await p.page.evaluate(
      async ({ columns, rows, width, font }) => {
        (window as any).__table.show({ columns, rows, width, font });
        await document.fonts.ready;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      },
      { columns, rows, width, font },
    );
    return p.page.evaluate(() => {
      const cut = (window as any).__cutTexts(".terminal-th-label, .terminal-td-clip");
      const wrap = document.querySelector<HTMLElement>(".terminal-table-wrap")!;
      return { cut, scrolls: wrap.scrollWidth > wrap.clientWidth };
    });
  }

  it("the face differs enough from the body's to matter", async () => {
    const [body, drawnIn] = await p.page.evaluate((font) => {
      const ctx = document.createElement("canvas").getContext("2d")!;
      const width = (family: string) => {
        ctx.font = `600 10px ${family}`;
        return ctx.measureText("TOTAL VOLUME").width;
      };
      return [width(getComputedStyle(document.body).fontFamily), width(font)];
    }, font);
    expect(drawnIn - body).toBeGreaterThan(3);
  });

  it.each([
    ["a narrow panel scrolls but cuts nothing", 160, true],
    ["a wide panel fits and cuts nothing", 900, false],
  ])("%s", async (_name, width, scrolls) => {
    const shown = await drawn(width);
    expect(shown.cut).toEqual([]);
    expect(shown.scrolls).toBe(scrolls);
  });
});

describe("a cell text wider than its declared column", () => {
  // Figures as a price column shows them; one of them is drawn with a fractional width.
  const FIGURES = ["1,240.00", "1,272.00", "7,450.00", "98.45", "12,345,678", "313.87", "1,268.24", "265.50", "4,419"];

  async function fractionalFigure(): Promise<[string, number]> {
    // Every figure drawn in a column far too wide, to read its exact width.
    await p.page.evaluate(async (figures) => {
      (window as any).__table.show({
        columns: [{ key: "low", label: "Low", width: 300 }],
        rows: figures.map((low, i) => ({ id: i, low })),
        width: 100,
      });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, FIGURES);
    const widths = await p.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".terminal-td-clip")].map((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return [el.textContent!, range.getBoundingClientRect().width] as [string, number];
      }),
    );
    const picked = widths.find(([, w]) => w - Math.floor(w) > 0.04 && w - Math.floor(w) < 0.96);
    expect(picked, "a figure with a fractional width").toBeDefined();
    return picked!;
  }

  // The column is the text's whole pixels plus the cell's 16 px of padding, less `short`:
  // 0 leaves it short by a fraction of a pixel only.
  it.each([
    ["a fraction of a pixel", 0],
    ["a few pixels", 5],
  ])("by %s widens its column, also once another font has loaded", async (_name, short) => {
    const [text, width] = await fractionalFigure();
    const declared = Math.floor(width) + 16 - short;
    await p.page.evaluate(
      async ({ text, declared }) => {
        (window as any).__table.show({
          columns: [{ key: "low", label: "Low", width: declared, minWidth: 20 }],
          rows: [{ id: 1, low: text }],
          width: 40,
        });
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        // A face loaded later makes the table measure everything again.
        const face = new FontFace("Late Face", "local(DejaVu Sans)");
        document.fonts.add(face);
        await face.load().catch(() => undefined);
      },
      { text, declared },
    );
    const shown = () =>
      p.page.evaluate(() => ({
        cut: (window as any).__cutTexts(".terminal-td-clip") as string[],
        column: document.querySelector(".terminal-table td")!.getBoundingClientRect().width,
      }));
    await expect.poll(async () => (await shown()).cut, { timeout: 5000 }).toEqual([]);
    // And it stays so once the layout has settled.
    await p.page.waitForTimeout(300);
    expect((await shown()).cut).toEqual([]);
    expect((await shown()).column).toBeGreaterThanOrEqual(width + 16);
  });
});

describe("stored width records", () => {
  const key = "quillmoor.marketWatch.cols";
  it.each([
    ["nothing stored", null, {}],
    ["a version 2 record, below the minimum too", '{"v":2,"widths":{"symbol":20,"volume":300,"old":99}}', { symbol: 20, volume: 300 }],
    ["a version 1 record is ignored", '{"v":1,"widths":{"symbol":300}}', {}],
    ["a record without widths is ignored", '{"v":2}', {}],
    ["unparsable text is ignored", "{{", {}],
  ])("%s", async (_name, stored, overlay: Record<string, number>) => {
    const { natural, fit } = await expected(watch, 200, overlay);
    const shown = await show(watch, 200, key, stored);
    expect(shown.widths).toEqual(fit.widths);
    const record = JSON.parse(shown.stored!);
    expect(record.v).toBe(2);
    expect(record.widths).toMatchObject({ ...natural, ...overlay });
    if (stored?.includes('"old"')) expect(record.widths.old).toBe(99);
  });
});

describe("resizing by drag", () => {
  const key = "quillmoor.tradeLog.cols";

  async function handleBox(index: number) {
    const box = await p.page.locator(".terminal-col-resizer").nth(index).boundingBox();
    return { x: box!.x + box!.width / 2, y: box!.y + box!.height / 2 };
  }

  it("pressing a handle freezes the fitted widths into storage even without a move", async () => {
    const shown = await show(watch, 900, key, null);
    expect(shown.fitted).toBe(true);
    const at = await handleBox(0);
    await p.page.mouse.move(at.x, at.y);
    await p.page.mouse.down();
    const frozen = JSON.parse((await p.page.evaluate((k) => localStorage.getItem(k), key))!).widths;
    expect(watch.map((c) => frozen[c.key])).toEqual(shown.widths);
    expect(await p.page.evaluate(() => document.body.classList.contains("col-resizing"))).toBe(true);
    await p.page.mouse.up();
    expect(await p.page.evaluate(() => document.body.classList.contains("col-resizing"))).toBe(false);
  });

  it("a drag widens the column by the distance moved and stops at the minimum", async () => {
    const start = await show(watch, 300, key, '{"v":2,"widths":{"symbol":100,"ltp":80,"change":90,"volume":120}}');
    expect(start.fitted).toBe(false);
    const at = await handleBox(0);
    await p.page.mouse.move(at.x, at.y);
    await p.page.mouse.down();
    await p.page.mouse.move(at.x + 40, at.y, { steps: 4 });
    await p.page.mouse.up();
    const stored = () => p.page.evaluate((k) => JSON.parse(localStorage.getItem(k)!).widths, key);
    expect((await stored()).symbol).toBe(140);
    const back = await handleBox(1);
    await p.page.mouse.move(back.x, back.y);
    await p.page.mouse.down();
    await p.page.mouse.move(back.x - 500, back.y, { steps: 4 });
    await p.page.mouse.up();
    expect((await stored()).ltp).toBe(36);
  });
});

describe("a long body draws the rows in view", () => {
  it("keeps the full scroll height and brings any row in when scrolled to", async () => {
    const got = await p.page.evaluate(async () => {
      const rows = Array.from({ length: 1000 }, (_, i) => ({ id: `S${i}`, symbol: `S${i}`, ltp: String(i) }));
      (window as any).__table.show({
        columns: [
          { key: "symbol", label: "Symbol" },
          { key: "ltp", label: "LTP" },
        ],
        rows,
        width: 600,
        height: 300,
      });
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await frames();
      await new Promise((r) => setTimeout(r, 50));
      const wrap = document.querySelector<HTMLElement>(".terminal-table-wrap")!;
      const drawn = () => [...document.querySelectorAll<HTMLElement>("tbody tr[data-row-id]")].map((tr) => tr.dataset.rowId);
      const top = drawn();
      const rowHeight = document.querySelector("tbody tr[data-row-id]")!.getBoundingClientRect().height;
      const scrollHeight = wrap.scrollHeight;
      wrap.scrollTop = wrap.scrollHeight;
      await frames();
      await new Promise((r) => setTimeout(r, 50));
      const bottom = drawn();
      const lastRow = document.querySelector('tr[data-row-id="S999"]')!.getBoundingClientRect();
      const box = wrap.getBoundingClientRect();
      return { top, bottom, rowHeight, scrollHeight, lastInView: lastRow.bottom <= box.bottom + 1 && lastRow.top >= box.top };
    });
    expect(got.top[0]).toBe("S0");
    expect(got.top.length).toBeLessThan(80);
    expect(got.bottom).toContain("S999");
    expect(got.bottom).not.toContain("S0");
    expect(got.lastInView).toBe(true);
    // Spacers stand for the rows not drawn: the body is as tall as all rows.
    expect(got.scrollHeight).toBeGreaterThanOrEqual(1000 * got.rowHeight);
  });
});
