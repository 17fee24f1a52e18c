import { describe, expect, it } from "vitest";

import { buildSignedInUser } from "./omsSignIn";

describe("buildSignedInUser", () => {
  const user = { id: "s", username: "1840", accountCodes: [] as string[], permissions: ["view"] };
  it.each([
    [
      "the session's accounts fill an empty list",
      { user, accounts: ["A1", "A2"], permissions: [] },
      { accountCodes: ["A1", "A2"], permissions: ["view"] },
    ],
    [
      "the user's own accounts win",
      { user: { ...user, accountCodes: ["U1"] }, accounts: ["A1"] },
      { accountCodes: ["U1"], permissions: ["view"] },
    ],
    [
      "the session's permissions replace the user's",
      { user, accounts: [], permissions: ["view", "cancel"] },
      { accountCodes: [], permissions: ["view", "cancel"] },
    ],
    ["nothing anywhere gives empty lists", { user: { username: "x" } }, { accountCodes: [], permissions: [] }],
  ])("%s", (_n, result, expected) => {
    expect(buildSignedInUser(result)).toMatchObject(expected);
  });

  it("has no user when the result has none", () => {
    expect(buildSignedInUser({ ok: true, user: null })).toBeNull();
  });
});
