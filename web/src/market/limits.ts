// Bounds on what a market peer can make the page keep.

/** Most symbols one map of the window's quote store keeps; further symbols are dropped. */
export const MAX_SYMBOLS = 20_000;
/** Longest symbol taken from a peer; anything longer is not a symbol. */
export const MAX_SYMBOL_LENGTH = 64;
