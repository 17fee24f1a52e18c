// The PMEX terminal's client, rules and views.
import { isInShell } from "../shell/core";
import { invokeCommand } from "../services/facade";
import { createPmexClient } from "./client";

export * from "./client";
export * from "./rules";
export * from "./history";
export * from "./orderForm";
export * from "./live";
export * from "./refresh";

/** This window's gateway client on the native commands. */
export const pmex = createPmexClient({ invoke: invokeCommand, inShell: isInShell });
