// The formatting table, kept as plain data so it can also run inside the real web view,
// whose Intl (system ICU) differs from Node's and Chromium's.
import { formatPkTime } from "./clock";
import { errorText, formatMoney, formatNumber, formatSigned } from "./text";

export interface FormatCase {
  fn: "formatMoney" | "formatNumber" | "formatSigned" | "formatPkTime" | "errorText";
  /** JSON arguments; formatPkTime takes an ISO time, errorText {message} builds an Error. */
  args: unknown[];
  expected: string;
}

export const FORMAT_CASES: FormatCase[] = [
  { fn: "formatMoney", args: [1234567.891], expected: "₨ 1,234,567.89" },
  { fn: "formatMoney", args: [0], expected: "₨ 0.00" },
  { fn: "formatMoney", args: [-2500.5], expected: "₨ -2,500.50" },
  { fn: "formatMoney", args: ["1250.5"], expected: "₨ 1,250.50" },
  { fn: "formatMoney", args: ["abc"], expected: "—" },
  { fn: "formatMoney", args: [null], expected: "—" },
  { fn: "formatNumber", args: [1.5, 0], expected: "2" },
  { fn: "formatNumber", args: [2.5, 0], expected: "3" },
  { fn: "formatNumber", args: [12345678.9], expected: "12,345,678.90" },
  { fn: "formatNumber", args: [0.00005, 4], expected: "0.0001" },
  { fn: "formatNumber", args: [], expected: "—" },
  // A peer's empty field, boolean or list is no figure.
  { fn: "formatMoney", args: [""], expected: "—" },
  { fn: "formatMoney", args: ["  "], expected: "—" },
  { fn: "formatMoney", args: [true], expected: "—" },
  { fn: "formatNumber", args: [false], expected: "—" },
  { fn: "formatNumber", args: [[5]], expected: "—" },
  { fn: "formatSigned", args: [""], expected: "—" },
  { fn: "formatSigned", args: [true], expected: "—" },
  // Zero has no sign, also when it is a small figure that rounds to zero.
  { fn: "formatMoney", args: [-0.001], expected: "₨ 0.00" },
  { fn: "formatNumber", args: [-0.004], expected: "0.00" },
  { fn: "formatNumber", args: [-0.00004, 4], expected: "0.0000" },
  { fn: "formatSigned", args: [-0.001], expected: "0.00" },
  { fn: "formatSigned", args: [0.004], expected: "0.00" },
  { fn: "formatSigned", args: [0], expected: "0.00" },
  { fn: "formatSigned", args: [1234.5], expected: "+1,234.50" },
  { fn: "formatSigned", args: [-0.006], expected: "-0.01" },
  { fn: "formatSigned", args: ["x"], expected: "—" },
  { fn: "formatPkTime", args: ["2026-09-02T00:00:00Z"], expected: "05:00:00" },
  // Just after midnight in Karachi: some engines print "24" with hour12: false.
  { fn: "formatPkTime", args: ["2026-09-02T19:00:05Z"], expected: "00:00:05" },
  { fn: "formatPkTime", args: ["2026-09-02T18:59:59Z"], expected: "23:59:59" },
  {
    fn: "errorText",
    args: ["OMS server URL changed. Please sign in again with the new URL."],
    expected: "OMS server URL changed. Please sign in again with the new URL.",
  },
  { fn: "errorText", args: [{ message: "" }], expected: "Error" },
  { fn: "errorText", args: [{ message: "boom" }], expected: "boom" },
];

export interface FormatOutcome {
  fn: string;
  args: unknown[];
  expected: string;
  actual: string;
}

function run(c: FormatCase): string {
  switch (c.fn) {
    case "formatMoney":
      return formatMoney(c.args[0]);
    case "formatNumber":
      return c.args.length > 1 ? formatNumber(c.args[0], c.args[1] as number) : formatNumber(c.args[0]);
    case "formatSigned":
      return formatSigned(c.args[0]);
    case "formatPkTime":
      return formatPkTime(new Date(String(c.args[0])));
    case "errorText": {
      const a = c.args[0];
      return errorText(a && typeof a === "object" ? new Error(String((a as { message: unknown }).message)) : a);
    }
  }
}

/** Every case with what this engine printed; the caller compares. */
export function runFormatCases(cases: FormatCase[] = FORMAT_CASES): FormatOutcome[] {
  return cases.map((c) => {
    let actual: string;
    try {
      actual = run(c);
    } catch (e) {
      actual = `threw ${String(e)}`;
    }
    return { fn: c.fn, args: c.args, expected: c.expected, actual };
  });
}
