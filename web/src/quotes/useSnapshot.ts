// The market snapshot of the app's market, for the panels that read it without the live
// store: loaded on mount and whenever the market, the server or design mode changes.
import { useApp } from "../app/store";
import { marketSnapshotPath } from "../market/board";
import { useServices } from "../services";
import { useKeptLoad, type KeptLoad } from "./useKeptLoad";

export type SnapshotFetcher = (path: string) => Promise<unknown>;

export function useSnapshot(fetcher?: SnapshotFetcher): KeptLoad<unknown> {
  const { marketCode, serverUrl } = useApp();
  const { oms } = useServices();
  const fetch = fetcher ?? ((path: string) => oms.request("GET", path));
  return useKeptLoad(() => fetch(marketSnapshotPath(marketCode)), [marketCode, serverUrl, oms]);
}
