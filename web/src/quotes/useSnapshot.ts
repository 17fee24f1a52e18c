// The market snapshot of the app's market, for the panels that read it without the live
// store: loaded on mount and whenever the market, the server or design mode changes.
import { useApp } from "../app/store";
import { marketSnapshotPath } from "../market/board";
import { omsRequest } from "../services";
import { useKeptLoad, type KeptLoad } from "./useKeptLoad";

export type SnapshotFetcher = (path: string) => Promise<unknown>;

export const fetchSnapshot: SnapshotFetcher = (path) => omsRequest("GET", path);

export function useSnapshot(fetcher: SnapshotFetcher = fetchSnapshot): KeptLoad<unknown> {
  const { marketCode, serverUrl, demoMode } = useApp();
  return useKeptLoad(() => fetcher(marketSnapshotPath(marketCode)), [marketCode, serverUrl, demoMode]);
}
