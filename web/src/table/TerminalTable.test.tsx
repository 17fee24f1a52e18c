import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FlashBox } from "./FlashBox";
import { PanelLoadNote } from "./PanelLoadNote";
import { RawRowsTable } from "./RawRowsTable";
import { ReceiptBlock } from "./ReceiptBlock";
import { TerminalTable, type TableRow } from "./TerminalTable";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const columns = [
  { key: "symbol", label: "Symbol" },
  { key: "qty", label: "Qty", align: "right" as const, className: "num" },
];

function cells(container: HTMLElement) {
  return [...container.querySelectorAll("tbody tr")].map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => ({ text: td.textContent, title: td.getAttribute("title"), cls: td.className })),
  );
}

describe("the terminal table's cells", () => {
  it.each<[string, TableRow, string, string | null]>([
    ["0 is shown", { symbol: "A", qty: 0 }, "0", "0"],
    ["empty text is shown as it is", { symbol: "A", qty: "" }, "", ""],
    ["null is a dash", { symbol: "A", qty: null }, "—", "—"],
    ["missing is a dash", { symbol: "A" }, "—", "—"],
    ["an object becomes JSON text", { symbol: "A", qty: { a: 1, b: [2] } }, '{"a":1,"b":[2]}', '{"a":1,"b":[2]}'],
    ["a list becomes JSON text", { symbol: "A", qty: [1, "x"] }, '[1,"x"]', '[1,"x"]'],
    ["an element renders, without tooltip", { symbol: "A", qty: <b>7</b> }, "7", null],
    ["a cell override wins", { symbol: "A", qty: 1, cells: { qty: { value: 9, className: "cell-up" } } }, "9", "9"],
    ["an override of null falls back to the row", { symbol: "A", qty: 1, cells: { qty: { value: null } } }, "1", "1"],
    ["true and false show as text", { symbol: "A", qty: true }, "true", "true"],
  ])("%s", (_name, row, text, title) => {
    const { container } = render(<TerminalTable columns={columns} rows={[row]} />);
    const qty = cells(container)[0]![1]!;
    expect([qty.text, qty.title]).toEqual([text, title]);
  });

  it("cell classes come from the override, else the column", () => {
    const { container } = render(
      <TerminalTable columns={columns} rows={[{ qty: 1 }, { qty: 2, cells: { qty: { className: "cell-down" } } }]} />,
    );
    expect(cells(container).map((r) => r[1]!.cls)).toEqual(["num", "cell-down"]);
  });
});

describe("the terminal table's rows", () => {
  it('selects by strict identity: 5 is not "5"', () => {
    const rows = [{ id: 5 }, { id: "5" }, { id: 6 }];
    const { container } = render(<TerminalTable columns={columns} rows={rows} selectedRowId={5} />);
    const trs = [...container.querySelectorAll("tbody tr")];
    expect(trs.map((tr) => tr.classList.contains("row-selected"))).toEqual([true, false, false]);
    expect(trs.map((tr) => tr.getAttribute("data-row-id"))).toEqual(["5", "5", "6"]);
  });

  it("rows without id use their index; clicks and context menus report the row", () => {
    const onSelect = vi.fn();
    const onMenu = vi.fn();
    const rows = [{ symbol: "A", rowClass: "row-alt" }, { symbol: "B" }];
    const { container } = render(<TerminalTable columns={columns} rows={rows} onRowSelect={onSelect} onRowContextMenu={onMenu} />);
    const trs = container.querySelectorAll("tbody tr");
    expect(trs[0]!.className).toBe("row-alt row-clickable");
    fireEvent.click(trs[1]!);
    fireEvent.contextMenu(trs[0]!);
    expect(onSelect).toHaveBeenCalledWith(1);
    expect(onMenu.mock.calls[0]![1]).toBe(rows[0]);
  });

  it("draws a row again only when its object, position or selection changes", () => {
    const reads: Record<string, number> = {};
    // A row that counts how often the table reads its cells.
    const counted = (id: string, qty: number): TableRow => ({
      id,
      get symbol() {
        reads[id] = (reads[id] ?? 0) + 1;
        return id;
      },
      qty,
    });
    const a = counted("A", 1);
    const b = counted("B", 2);
    const c = counted("C", 3);
    const onSelect = () => {};
    const { container, rerender } = render(<TerminalTable columns={columns} rows={[a, b, c]} selectedRowId="A" onRowSelect={onSelect} />);
    const before = { ...reads };
    rerender(<TerminalTable columns={columns} rows={[a, counted("B", 20), c]} selectedRowId="A" onRowSelect={onSelect} />);
    expect([reads.A, reads.C]).toEqual([before.A, before.C]);
    expect(cells(container)[1]![1]!.text).toBe("20");

    const moved = { ...reads };
    rerender(<TerminalTable columns={columns} rows={[a, counted("B", 20), c]} selectedRowId="C" onRowSelect={onSelect} />);
    expect(reads.A).toBeGreaterThan(moved.A!);
    expect(reads.C).toBeGreaterThan(moved.C!);
    expect([...container.querySelectorAll("tbody tr")].map((tr) => tr.classList.contains("row-selected"))).toEqual([false, false, true]);
  });

  it("no rows: one cell across all columns with the message", () => {
    const { container } = render(<TerminalTable columns={columns} rows={[]} emptyMessage="Nothing yet" />);
    const td = container.querySelector("td.terminal-table-empty")!;
    expect([td.textContent, td.getAttribute("colspan")]).toEqual(["Nothing yet", "2"]);
  });

  it("headers carry the label as tooltip and a labelled resize handle", () => {
    const { container } = render(<TerminalTable columns={[...columns, { key: "x", label: "" }]} rows={[]} />);
    const handles = [...container.querySelectorAll(".terminal-col-resizer")];
    expect(handles.map((h) => h.getAttribute("aria-label"))).toEqual(["Resize Symbol", "Resize Qty", "Resize x"]);
    expect(container.querySelector("th")!.getAttribute("title")).toBe("Symbol");
  });

  it("writes a version 2 record on first display, replacing a foreign one", () => {
    localStorage.setItem("quillmoor.tradeLog.cols", '{"v":1,"widths":{"symbol":500}}');
    render(<TerminalTable columns={columns} rows={[]} storageKey="quillmoor.tradeLog.cols" />);
    const stored = JSON.parse(localStorage.getItem("quillmoor.tradeLog.cols")!);
    expect(stored.v).toBe(2);
    expect(Object.keys(stored.widths)).toEqual(["symbol", "qty"]);
    expect(stored.widths.symbol).not.toBe(500);
  });
});

describe("the raw rows table", () => {
  it.each([
    ["not a list", { a: 1 }],
    ["an empty list", []],
    ["nothing", undefined],
  ])("shows a note for %s", (_n, rows) => {
    const { container } = render(<RawRowsTable rows={rows} />);
    expect(container.textContent).toBe("No rows returned.");
  });

  it("takes the preferred keys some row has, in order, else the first six keys", () => {
    const rows = [{ id: "r1", b: 1, a: 2 }, { c: 3 }];
    const { container, rerender } = render(<RawRowsTable rows={rows} columns={["c", "zz", "a"]} />);
    expect([...container.querySelectorAll("th")].map((th) => th.textContent)).toEqual(["c", "a"]);
    expect([...container.querySelectorAll("tbody tr")].map((tr) => tr.getAttribute("data-row-id"))).toEqual(["r1", "1"]);
    rerender(<RawRowsTable rows={[{ k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7 }]} columns={["nope"]} />);
    expect([...container.querySelectorAll("th")].map((th) => th.textContent)).toEqual(["k1", "k2", "k3", "k4", "k5", "k6"]);
  });

  it("shows at most 50 rows", () => {
    const rows = Array.from({ length: 70 }, (_, i) => ({ n: i }));
    const { container } = render(<RawRowsTable rows={rows} />);
    expect(container.querySelectorAll("tbody tr")).toHaveLength(50);
  });
});

describe("the receipt block", () => {
  const cmd = (accepted: boolean, extra = {}) => ({ header: accepted ? "NewOrder" : "Cancel", wire: "", rawReply: "", accepted, ...extra });
  it("nothing without a value", () => {
    expect(render(<ReceiptBlock value={null} />).container.innerHTML).toBe("");
  });

  it("an error is one red flash and nothing else", () => {
    const { container } = render(
      <ReceiptBlock
        value={{
          error: "Rejected by OMS",
          banner: { ok: true, text: "x" },
          receipt: { action: "buy", routingMode: "engine", commands: [] },
        }}
      />,
    );
    expect(container.innerHTML).toBe('<div class="flash err">Rejected by OMS</div>');
  });

  it("a banner alone when there is no receipt", () => {
    const { container } = render(<ReceiptBlock value={{ banner: { ok: false, text: "Engine down" } }} />);
    expect(container.innerHTML).toBe('<div class="flash err">Engine down</div>');
  });

  it("a routing without command details is accepted, with the note", () => {
    const { container } = render(<ReceiptBlock value={{ receipt: { action: "", routingMode: "", commands: [] } }} />);
    const block = container.querySelector(".receipt-block")!;
    expect(block.className).toBe("receipt-block ok");
    expect(block.textContent).toContain("command · ⚪ NOT SENT TO EXCHANGE · mode: unknown");
    expect(block.querySelector(".status-pill")!.textContent).toBe("✓ ACCEPTED");
    expect(block.querySelector(".raw-note")!.textContent).toBe("No command details returned.");
  });

  it("one rejected command makes the block rejected; each box shows its reply and wire", () => {
    const value = {
      banner: { ok: true, text: "Sent" },
      receipt: {
        action: "amend",
        routingMode: "engine",
        exchangeRouted: true,
        commands: [cmd(true, { rawReply: "ok", wire: "35=G" }), cmd(false)],
      },
    };
    const { container } = render(<ReceiptBlock value={value} />);
    expect(container.querySelector(".flash.ok")!.textContent).toBe("Sent");
    const block = container.querySelector(".receipt-block")!;
    expect(block.className).toBe("receipt-block err");
    expect(block.querySelector(".live-badge")!.className).toBe("live-badge live");
    expect(block.querySelector(".receipt-head .status-pill")!.textContent).toBe("✗ REJECTED");
    const boxes = [...block.querySelectorAll(".receipt-cmd")];
    expect(boxes.map((b) => b.className)).toEqual(["receipt-cmd accepted", "receipt-cmd rejected"]);
    expect(boxes[0]!.querySelector(".receipt-reply")!.textContent).toBe("ok");
    expect(boxes[0]!.querySelector(".receipt-wire-label")!.textContent).toBe("Wire:");
    expect(boxes[0]!.querySelector(".receipt-wire")!.textContent).toBe("35=G");
    expect(boxes[1]!.querySelector(".receipt-reply")).toBeNull();
  });
});

describe("load note and flash box", () => {
  it.each([
    [{ loading: true, error: "x" }, '<p class="panel-load-note">Loading…</p>'],
    [{ loading: false, error: "Server said no" }, '<p class="error">Server said no</p>'],
    [{ loading: false, error: null }, ""],
  ])("load note %j", (props, html) => {
    expect(render(<PanelLoadNote {...props} />).container.innerHTML).toBe(html);
  });

  it.each([
    [null, ""],
    [{ ok: true, text: "Saved" }, '<div class="flash ok">Saved</div>'],
    [{ ok: false, text: "Failed" }, '<div class="flash err">Failed</div>'],
  ])("flash %j", (flash, html) => {
    expect(render(<FlashBox flash={flash} />).container.innerHTML).toBe(html);
  });
});
