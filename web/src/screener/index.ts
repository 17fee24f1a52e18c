export { Screener } from "./Screener";
