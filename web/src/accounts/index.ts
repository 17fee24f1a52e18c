// The Accounts panel and the account picker other panels reuse.
export { Accounts } from "./Accounts";
export { AccountPicker, type AccountPickerProps } from "./AccountPicker";
