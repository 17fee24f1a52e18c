// The service addresses of one window: the OMS server URL, the engine URL and origin, and
// the PMEX gateway URL. One object per window, kept across mode changes, so the services
// made for a mode read the addresses in force when they call.
import { readLocal, writeLocal } from "./storage";

export const DEFAULT_ENGINE_URL = "http://127.0.0.1:8080";
/** The page's own origin as the application shell serves it. */
export const DEFAULT_ENGINE_ORIGIN = "quillmoor://localhost";
/** Must match the native default gateway address. */
export const DEFAULT_PMEX_API_URL = "http://127.0.0.1:8080/pmex";

export const ENGINE_URL_KEY = "quillmoor.engineUrl";
export const ENGINE_ORIGIN_KEY = "quillmoor.engineOrigin";

export interface ServiceSettings {
  omsServerUrl(): string;
  /** Keeps the last non-empty URL; checking and trimming it is native code's job. */
  setOmsServerUrl(url: unknown): void;
  engineUrl(): string;
  engineOrigin(): string;
  /** Ignores blank values; stores the others in browser storage. */
  setEngineUrl(value: unknown): void;
  setEngineOrigin(value: unknown): void;
  /** Re-reads both engine settings from storage. */
  reloadEngineSettings(): void;
  pmexApiUrl(): string;
  setPmexApiUrl(url: unknown): void;
}

/** Trimmed, with one trailing "/" removed. */
function normalise(text: string): string {
  const trimmed = text.trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

/** A stored setting when it is not blank, else the default. */
export function readEngineSetting(key: string, fallback: string): string {
  const stored = readLocal(key);
  return stored !== null && stored.trim() !== "" ? normalise(stored) : fallback;
}

function settingText(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  const text = String(value);
  return text.trim() === "" ? null : normalise(text);
}

export function createServiceSettings(): ServiceSettings {
  let omsServerUrl = "";
  let engineUrl = readEngineSetting(ENGINE_URL_KEY, DEFAULT_ENGINE_URL);
  let engineOrigin = readEngineSetting(ENGINE_ORIGIN_KEY, DEFAULT_ENGINE_ORIGIN);
  let pmexApiUrl = DEFAULT_PMEX_API_URL;
  return {
    omsServerUrl: () => omsServerUrl,
    setOmsServerUrl(url) {
      if (typeof url === "string" && url !== "") omsServerUrl = url;
    },
    engineUrl: () => engineUrl,
    engineOrigin: () => engineOrigin,
    setEngineUrl(value) {
      const text = settingText(value);
      if (text === null) return;
      engineUrl = text;
      writeLocal(ENGINE_URL_KEY, text);
    },
    setEngineOrigin(value) {
      const text = settingText(value);
      if (text === null) return;
      engineOrigin = text;
      writeLocal(ENGINE_ORIGIN_KEY, text);
    },
    reloadEngineSettings() {
      engineUrl = readEngineSetting(ENGINE_URL_KEY, DEFAULT_ENGINE_URL);
      engineOrigin = readEngineSetting(ENGINE_ORIGIN_KEY, DEFAULT_ENGINE_ORIGIN);
    },
    pmexApiUrl: () => pmexApiUrl,
    setPmexApiUrl(url) {
      let text = String(url ?? "").trim();
      if (text.endsWith("/")) text = text.slice(0, -1);
      if (text) pmexApiUrl = text;
    },
  };
}
