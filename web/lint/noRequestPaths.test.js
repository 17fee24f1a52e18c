import { RuleTester } from "eslint";
import tseslint from "typescript-eslint";
import { describe, it } from "vitest";

import { noRequestPaths } from "./noRequestPaths.js";

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

const tester = new RuleTester({ languageOptions: { parser: tseslint.parser } });
const refused = (code, path) => ({ code, errors: [{ messageId: "path", data: { path: JSON.stringify(path) } }] });

tester.run("no-request-paths", noRequestPaths, {
  valid: [
    { code: `readTradeSession(oms);` },
    // Gateway, feed and health paths are not the OMS's or the engine's business paths.
    { code: `pmex.request("GET", "/dashboard");` },
    { code: `const p = "/health";` },
    { code: "const url = `${base}/api/oms/market`;" },
    { code: `const text = "see /api/ for details";` },
    { code: `const word = "api/oms";` },
  ],
  invalid: [
    refused(`oms.request("POST", "/api/auth/trade-session", {});`, "/api/auth/trade-session"),
    refused(`const p = '/v1/orders';`, "/v1/orders"),
    refused("oms.request('DELETE', `/api/oms/orders/${id}`);", "/api/oms/orders/"),
    refused("const q = `/v1/orders/${id}/cancel`;", "/v1/orders/"),
    refused(`const typed: string = "/api/oms/screener?" as string;`, "/api/oms/screener?"),
  ],
});
