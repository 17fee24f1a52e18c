// The exchange account of the brokerage's live trading socket, named in the live-mode
// notes. It is a deployment setting, fixed when the front end is built.
const configured: unknown = import.meta.env.VITE_QM_LIVE_EXCHANGE_ACCOUNT;

export function liveExchangeAccount(): string {
  return typeof configured === "string" && configured.trim() !== "" ? configured.trim() : "—";
}
