// How views reach the services. The window's root makes one `Services` per mode (with
// `createServices`) and puts it in a `ServicesProvider`; every view and hook below reads
// it with `useServices()` and calls through it, so the mode decides once where calls go.
// Tests render their views inside a `ServicesProvider` holding the services they built.
import { createContext, useContext, type ReactNode } from "react";

import type { Services } from "./services";

const ServicesContext = createContext<Services | null>(null);

export function ServicesProvider({ services, children }: { services: Services; children?: ReactNode }) {
  return <ServicesContext.Provider value={services}>{children}</ServicesContext.Provider>;
}

export function useServices(): Services {
  const value = useContext(ServicesContext);
  if (!value) throw new Error("useServices must be used inside <ServicesProvider>");
  return value;
}
