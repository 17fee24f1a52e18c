// The window's quote store, one per mode: quotes a live session received must not show up
// in design mode (or the other way round), nor select a symbol the new mode has never sent.
import { useEffect, useState, type ReactNode } from "react";

import { useAppSelector } from "../app/store";
import { createQuoteStore, QuoteStoreProvider, type QuoteStore } from "../market/quoteStore";
import { serviceMode } from "./WindowServices";

export function ModeQuotes({ children }: { children?: ReactNode }) {
  const mode = useAppSelector(serviceMode);
  const [own, setOwn] = useState<{ mode: string; quotes: QuoteStore }>(() => ({ mode, quotes: createQuoteStore() }));
  let current = own;
  if (own.mode !== mode) {
    // A new store is cheap: it starts no clock until a quote arrives.
    current = { mode, quotes: createQuoteStore() };
    setOwn(current);
  }
  const quotes = current.quotes;
  useEffect(() => () => quotes.dispose(), [quotes]);
  return <QuoteStoreProvider store={quotes}>{children}</QuoteStoreProvider>;
}
