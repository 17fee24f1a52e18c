// @vitest-environment node
// The page draws the boot screen before its script runs, and the first render takes those
// nodes over: the two must be the same markup, or the spinner is drawn anew.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { BootScreen } from "./App";

const page = readFileSync(fileURLToPath(new URL("../../index.html", import.meta.url)), "utf8");

describe("the boot screen in index.html", () => {
  it("is BootScreen's markup, alone in the root", () => {
    const root = /<div id="root">(.*)<\/div>\n/.exec(page)?.[1];
    expect(root).toBe(renderToStaticMarkup(<BootScreen />));
  });
});
