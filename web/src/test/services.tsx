// Services and providers for tests: each test builds the services of the mode it needs
// (talking to the fake bridge) instead of switching module-wide flags.
import { useEffect, useState, type ReactNode } from "react";

import { WindowServices } from "../root/WindowServices";
import { AppProvider, type AppStore } from "../app/store";
import { createQuoteStore, QuoteStoreProvider } from "../market/quoteStore";
import {
  createServices,
  createServiceSettings,
  ServicesProvider,
  type ServiceMode,
  type Services,
  type ServiceSettings,
} from "../services";

export function testServices(
  mode: ServiceMode = "oms",
  options: { settings?: ServiceSettings; onAuthError?: () => void; serverUrl?: string } = {},
): Services {
  const settings = options.settings ?? createServiceSettings();
  if (options.serverUrl) settings.setOmsServerUrl(options.serverUrl);
  return createServices(mode, { settings, onAuthError: options.onAuthError });
}

/**
 * A view's providers: the window's store and, as in the application, the services of the
 * store's mode; or the given services, for a test that builds its own.
 */
export function Providers({ store, services, children }: { store: AppStore; services?: Services; children?: ReactNode }) {
  const [quotes] = useState(() => createQuoteStore());
  useEffect(() => () => quotes.dispose(), [quotes]);
  const inner = <QuoteStoreProvider store={quotes}>{children}</QuoteStoreProvider>;
  return (
    <AppProvider store={store}>
      {services ? (
        <ServicesProvider services={services}>{inner}</ServicesProvider>
      ) : (
        <WindowServices settings={createServiceSettings()}>{inner}</WindowServices>
      )}
    </AppProvider>
  );
}
