// The PMEX gateway calls the sign-in screen and the session reset need, from the window's
// one gateway client.
import { pmex } from "../pmex/instance";

export { DEFAULT_PMEX_API_URL } from "../pmex/client";
export const { getPmexApiUrl, setPmexApiUrl, pmexHealth, pmexLogin, pmexLogout } = pmex;
