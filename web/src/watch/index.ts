// Market Watch: the live price list of the market-data feed in nine profiles.
export { MarketWatch, MarketWatchPanel, SUGGESTIONS_ID, type MarketWatchProps } from "./MarketWatch";
export { ContextMenu, placeMenu, MENU_MARGIN, type ContextMenuItem, type ContextMenuProps } from "./ContextMenu";
export {
  WATCH_PROFILES,
  WATCHLISTS_KEY,
  ALL_MARKET,
  EDITABLE_PROFILES,
  defaultWatchLists,
  loadWatchProfiles,
  saveWatchProfiles,
  normalizeSymbolList,
  isEditableProfile,
  addWatchSymbol,
  removeWatchSymbol,
  type WatchProfile,
  type WatchLists,
} from "./profiles";
export {
  WATCH_COLUMNS,
  WATCH_COLUMNS_FIXED,
  formatWatchPrice,
  formatWatchVolume,
  formatSignedChange,
  formatSignedPercent,
  signedClass,
  direction,
  watchRow,
  selectionRow,
  type WatchRow,
  type WatchQuote,
} from "./cells";
export { watchSelectionKey } from "./selectionKey";
