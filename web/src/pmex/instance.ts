// This window's gateway client on the native commands.
import { invokeCommand } from "../services/facade";
import { isInShell } from "../shell/core";
import { createPmexClient } from "./client";

export const pmex = createPmexClient({ invoke: invokeCommand, inShell: isInShell });
