// Where the market-data feed socket connects: a stored override, else the OMS server's
// own host when it is the gateway, else the built-in gateway.
import { DEFAULT_ENGINE_URL } from "../services";
import { readLocal } from "../services/storage";

export const FEED_URL_KEY = "quillmoor.mdgwFeedUrl";
export const FEED_PATH = "/ws/feed";

function defaultEngineHost(): string {
  try {
    return new URL(DEFAULT_ENGINE_URL).hostname;
  } catch {
    return "127.0.0.1";
  }
}

export const DEFAULT_FEED_URL = `ws://${defaultEngineHost()}:8080${FEED_PATH}`;

function storedFeedUrl(): string | null {
  const stored = readLocal(FEED_URL_KEY);
  if (stored === null) return null;
  const trimmed = stored.trim();
  return /^wss?:\/\//i.test(trimmed) ? trimmed : null;
}

function fromServerUrl(serverUrl: unknown): string | null {
  if (typeof serverUrl !== "string") return null;
  let text = serverUrl.trim();
  if (text.endsWith("/")) text = text.slice(0, -1);
  if (!/^https?:\/\//i.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const secure = url.protocol === "https:";
  const port = url.port !== "" ? Number(url.port) : secure ? 443 : 80;
  if (port !== 8080 && url.hostname !== defaultEngineHost()) return null;
  // `host` keeps an explicit port and brackets an IPv6 address.
  return `${secure ? "wss://" : "ws://"}${url.host}${FEED_PATH}`;
}

/** The WebSocket URL of the feed for the given OMS server URL. */
export function resolveFeedUrl(serverUrl: unknown): string {
  return storedFeedUrl() ?? fromServerUrl(serverUrl) ?? DEFAULT_FEED_URL;
}
