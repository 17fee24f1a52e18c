// The terminal table and its companions.
export {
  TerminalTable,
  cellContent,
  cellValue,
  type TerminalTableProps,
  type TableRow,
  type CellOverride,
  type RowId,
} from "./TerminalTable";
export { RawRowsTable, rawColumns, rawRows } from "./RawRowsTable";
export { ReceiptBlock, type ReceiptValue } from "./ReceiptBlock";
export { PanelLoadNote } from "./PanelLoadNote";
export { FlashBox, type Flash } from "./FlashBox";
export * from "./widths";
export { altRow, sideCell } from "./rowStyle";
