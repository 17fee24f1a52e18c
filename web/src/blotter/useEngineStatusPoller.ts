// Asks the engine every 8 seconds whether it is up, live to the exchange and willing to
// take this user's orders.
import { useEffect } from "react";

import { useApp } from "../app/store";
import { engineHealth, engineReady, engineTradingStatus, getEngineUrl, isDesignMode } from "../services";
import { isUatActive } from "../uat";
import { POLL_INTERVAL_MS, pollOutcome } from "./statusPoll";

export function useEngineStatusPoller({ enabled = true }: { enabled?: boolean } = {}): void {
  const { demoMode, user, uatMode, patch, resetSession } = useApp();
  const active = enabled && !demoMode && !isDesignMode() && user != null;

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let started = 0;
    let applied = 0;

    const poll = async () => {
      // Polls overlap when the engine is slow; an answer older than one already shown
      // must not put stale status back on screen.
      const seq = ++started;
      const engineUrl = getEngineUrl();
      const options = { engineUrl };
      const [health, ready, trading] = await Promise.all([engineHealth(options), engineReady(options), engineTradingStatus(options)]);
      if (stopped || seq < applied) return;
      applied = seq;
      const outcome = pollOutcome(engineUrl, { health, ready, trading }, uatMode || isUatActive());
      if (outcome.reset) resetSession();
      else patch(outcome.changes);
    };

    void poll();
    const timer = window.setInterval(() => void poll(), POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [active, uatMode, patch, resetSession]);
}
