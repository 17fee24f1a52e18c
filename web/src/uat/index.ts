// UAT mode: the page acts as the engine's fixed test account and leaves the OMS alone.
// The flag is per window (session storage) so a reload keeps it and a restart drops it;
// which services a window uses follows its state, the flag only mirrors it.

export const UAT_ACCOUNT_ID = "account-1";
/** The trading gateway's client code and trader id that the VPS maps to the UAT account. */
export const UAT_CLIENT_CODE = "20417";
export const UAT_TRADER_ID = "QM104217";

export const UAT_USER: {
  id: string;
  username: string;
  displayName: string;
  role: string;
  accountCodes: string[];
  permissions: string[];
} = {
  id: "uat-account-1",
  username: UAT_ACCOUNT_ID,
  displayName: `UAT ${UAT_ACCOUNT_ID} (TGW ${UAT_CLIENT_CODE}/${UAT_TRADER_ID})`,
  role: "client",
  accountCodes: [UAT_ACCOUNT_ID],
  permissions: ["view", "order_entry", "cancel", "replace"],
};

const STORAGE_KEY = "quillmoor.uatActive";

function storedOn(): boolean {
  try {
    return window.sessionStorage.getItem(STORAGE_KEY) === "1";
  } catch {
    return false;
  }
}

export function isUatActive(): boolean {
  return storedOn();
}

export function setUatActive(on: boolean): void {
  try {
    if (on) window.sessionStorage.setItem(STORAGE_KEY, "1");
    else window.sessionStorage.removeItem(STORAGE_KEY);
  } catch {
    // Storage may be unavailable; the window's state still holds the mode.
  }
}
