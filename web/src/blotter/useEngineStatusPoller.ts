// Asks the engine every 8 seconds whether it is up, live to the exchange and willing to
// take this user's orders.
import { useEffect } from "react";

import { useAppStore, useAppFields } from "../app/store";
import { useServices } from "../services";
import { POLL_INTERVAL_MS, pollOutcome } from "./statusPoll";

export function useEngineStatusPoller({ enabled = true }: { enabled?: boolean } = {}): void {
  const { user } = useAppFields("user");
  const { patch, resetSession } = useAppStore();
  const services = useServices();
  const active = enabled && services.live && user != null;

  useEffect(() => {
    if (!active) return;
    const { engine, settings } = services;
    const uat = services.traits.engineTestAccount;
    let stopped = false;
    let started = 0;
    let applied = 0;

    const poll = async () => {
      // Polls overlap when the engine is slow; an answer older than one already shown
      // must not put stale status back on screen.
      const seq = ++started;
      const engineUrl = settings.engineUrl();
      const options = { engineUrl };
      const [health, ready, trading] = await Promise.all([engine.health(options), engine.ready(options), engine.tradingStatus(options)]);
      if (stopped || seq < applied) return;
      applied = seq;
      const outcome = pollOutcome(engineUrl, { health, ready, trading }, uat);
      if (outcome.reset) resetSession();
      else patch(outcome.changes);
    };

    void poll();
    const timer = window.setInterval(() => void poll(), POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [active, services, patch, resetSession]);
}
