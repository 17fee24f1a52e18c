import { describe, expect, it, vi } from "vitest";

import type { OmsApi } from "../facade";
import { getAccountDetail } from "./accounts";

describe("account detail by query", () => {
  it("sends the code percent-encoded in the query", async () => {
    const request = vi.fn(async () => null);
    await getAccountDetail({ request } as unknown as OmsApi, "AC 7");
    expect(request).toHaveBeenCalledWith("GET", "/api/oms/accounts/detail?accountCode=AC%207");
  });
});
