// Engine orders fetched once and then kept up to date from the trading stream, which every
// window hears: the views of a window without its own blotter (an undocked order window or
// panel) would otherwise keep the orders of the moment they opened.
import { useEffect, useRef, useState } from "react";

import { useDepsEpoch } from "../format";
import { listen, type UnlistenFn } from "../shell";
import { TRADING_EVENT, followStream, mergeReload, orderMessageId } from "./tradingMessages";

export interface FollowedOrders {
  rows: unknown[];
  loading: boolean;
}

/**
 * `load` fetches the rows (null: it failed, the rows shown stay); with `follow` the trading
 * stream's snapshots and order messages are applied over them. A change in `deps` fetches again.
 */
export function useFollowedOrders(
  load: (() => Promise<unknown[] | null>) | null,
  follow: boolean,
  deps: readonly unknown[],
): FollowedOrders {
  const [state, setState] = useState<FollowedOrders>({ rows: [], loading: false });
  const latestLoad = useRef(load);
  latestLoad.current = load;
  const enabled = load !== null;
  const epoch = useDepsEpoch(deps);

  useEffect(() => {
    const fetchRows = latestLoad.current;
    if (!enabled || !fetchRows) {
      setState((s) => (s.loading ? { ...s, loading: false } : s));
      return;
    }
    let current = true;
    let answered = false;
    let snapshotSeen = false;
    // Orders the stream changed before the fetch answered are fresher than its answer.
    const touched = new Set<string>();
    let unlisten: UnlistenFn | null = null;
    setState((s) => ({ ...s, loading: true }));

    if (follow) {
      listen(TRADING_EVENT, (e) => {
        if (!current) return;
        const change = followStream(e.payload);
        if (!change) return;
        if (!answered) {
          const id = orderMessageId(e.payload);
          if (id !== null) touched.add(id);
          if ("replace" in change) snapshotSeen = true;
        }
        setState((s) => ({ ...s, rows: "replace" in change ? change.replace : change.apply(s.rows) }));
      }).then(
        (off) => {
          if (current) unlisten = off;
          else off();
        },
        () => undefined,
      );
    }

    fetchRows()
      .catch(() => null)
      .then((rows) => {
        if (!current) return;
        answered = true;
        setState((s) => {
          // The engine's own full list, sent meanwhile, wins over the fetched one.
          if (rows === null || snapshotSeen) return { ...s, loading: false };
          return { rows: follow ? mergeReload(rows, s.rows, touched) : rows, loading: false };
        });
      });

    return () => {
      current = false;
      unlisten?.();
    };
  }, [enabled, follow, epoch]);

  return enabled ? state : { rows: [], loading: false };
}
