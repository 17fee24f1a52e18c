// The page-side shell module. Commands and events are always at hand; the window
// functions are fetched on first use so that a page that never opens or moves a window
// does not load them.
export { invoke, invokeByName, callShell, isInShell, currentLabel, rejectionText, NOT_IN_SHELL } from "./core";
export { appName, appVersion, appIdentifier, openUrl, revealItemInDir } from "./core";
export type { CommandArgs, QmIpc } from "./core";
export { listen, once, emit, emitTo } from "./event";
export type { EventHandler, ShellEvent, UnlistenFn } from "./event";

export type WindowApi = typeof import("./window");
export type WebviewWindowApi = typeof import("./webviewWindow");
export type DpiApi = typeof import("./dpi");

export const loadWindowApi = (): Promise<WindowApi> => import("./window");
export const loadWebviewWindowApi = (): Promise<WebviewWindowApi> => import("./webviewWindow");
export const loadDpiApi = (): Promise<DpiApi> => import("./dpi");
export type { CommandMap, CommandName, ArgsOf, AnswerOf, InvokeFn, OmsRequestResult, OmsDownloadResult, PmexAnswer } from "./commands";
