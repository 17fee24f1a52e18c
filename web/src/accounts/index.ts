export { AccountPicker } from "./AccountPicker";
