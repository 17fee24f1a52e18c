import { afterEach, describe, expect, it } from "vitest";

import { installFakeIpc, removeFakeIpc } from "../test/fakeIpc";
import { callShell, invoke, invokeByName, isInShell, NOT_IN_SHELL } from "./core";

afterEach(removeFakeIpc);

async function rejection(p: Promise<unknown>): Promise<unknown> {
  try {
    await p;
  } catch (e) {
    return e;
  }
  throw new Error("expected a rejection");
}

describe("invoke", () => {
  it("posts the command as JSON text with the arguments in the caller's order", async () => {
    const fake = installFakeIpc();
    fake.on("workspace_save", () => null);
    await invoke("workspace_save", { layout: { z: 1, a: [2, { y: 1, b: 2 }] } });
    expect(fake.sent).toEqual(['{"kind":"command","cmd":"workspace_save","args":{"layout":{"z":1,"a":[2,{"y":1,"b":2}]}}}']);
  });

  it("sends an empty argument object by default", async () => {
    const fake = installFakeIpc();
    fake.on("workspace_load", () => null);
    await invoke("workspace_load");
    expect(fake.sent).toEqual(['{"kind":"command","cmd":"workspace_load","args":{}}']);
  });

  it("resolves with the parsed reply, keeping the order of its keys", async () => {
    const fake = installFakeIpc();
    fake.ipc.post = async () => '{"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,"x"]}';
    const value = (await invoke("workspace_load")) as Record<string, unknown>;
    expect(Object.keys(value)).toEqual(["zeta", "alpha", "mid"]);
    expect(Object.keys(value.alpha as object)).toEqual(["y", "b"]);
    expect(value).toEqual({ zeta: 1, alpha: { y: true, b: null }, mid: [3, "x"] });
  });

  it.each([
    ["null", null],
    ['"text"', "text"],
    ["0", 0],
    ["false", false],
    ["[]", []],
    ["", null],
  ])("reply %j resolves with %j", async (reply, expected) => {
    const fake = installFakeIpc();
    fake.ipc.post = async () => reply;
    await expect(invokeByName("x")).resolves.toEqual(expected);
  });

  it.each([
    ["an Error from the bridge", new Error("Command nope not found"), "Command nope not found"],
    [
      "an invalid-args text",
      new Error("invalid args `layout` for command `workspace_save`: command workspace_save missing required key layout"),
      "invalid args `layout` for command `workspace_save`: command workspace_save missing required key layout",
    ],
    ["a bare string", "No such file", "No such file"],
    ["an empty message", new Error(""), ""],
  ])("rejects with the plain text for %s", async (_what, reason, text) => {
    const fake = installFakeIpc();
    fake.ipc.post = () => Promise.reject(reason);
    const err = await rejection(invokeByName("nope"));
    expect(typeof err).toBe("string");
    expect(err).toBe(text);
  });

  it("rejects with a text when the reply is not JSON", async () => {
    const fake = installFakeIpc();
    fake.ipc.post = async () => "{broken";
    const err = await rejection(invoke("workspace_load"));
    expect(err).toBe("Unexpected reply from the shell: {broken");
  });

  it("rejects with a text, without posting, when arguments cannot be made JSON", async () => {
    const fake = installFakeIpc();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const err = await rejection(invoke("workspace_save", { layout: cyclic }));
    expect(typeof err).toBe("string");
    expect(String(err)).toMatch(/^Arguments cannot be sent: /);
    expect(fake.sent).toEqual([]);
  });

  it("rejects with a text outside the shell", async () => {
    expect(isInShell()).toBe(false);
    await expect(invoke("workspace_load")).rejects.toBe(NOT_IN_SHELL);
  });
});

describe("callShell", () => {
  it("posts a shell message naming the function, the target and the arguments", async () => {
    const fake = installFakeIpc();
    fake.on("window.title", () => "Quillmoor — Client");
    await expect(callShell("window.title")).resolves.toBe("Quillmoor — Client");
    await callShell("window.set_title", { title: "T" }, "group-g1");
    expect(fake.sent).toEqual([
      '{"kind":"shell","fn":"window.title","target":null,"args":{}}',
      '{"kind":"shell","fn":"window.set_title","target":"group-g1","args":{"title":"T"}}',
    ]);
  });

  it("rejects with the shell's refusal text", async () => {
    const fake = installFakeIpc("report");
    fake.on("window.title", () => {
      throw "window.title not allowed for window report";
    });
    await expect(callShell("window.title")).rejects.toBe("window.title not allowed for window report");
  });
});
