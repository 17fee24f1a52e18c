// Browser-storage access that never throws: a storage failure counts as nothing stored
// and a failed write is ignored, so a locked-down web view still runs the page.

function local(): Storage | null {
  try {
    return typeof window !== "undefined" && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

export function readLocal(key: string): string | null {
  try {
    const value = local()?.getItem(key);
    return typeof value === "string" ? value : null;
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    local()?.setItem(key, value);
  } catch {
    // Quota or access failures leave the in-memory value in force.
  }
}

export function removeLocal(key: string): void {
  try {
    local()?.removeItem(key);
  } catch {
    // Storage that cannot be reached holds nothing to remove.
  }
}
