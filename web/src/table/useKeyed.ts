// One value for as long as its key stays the same: a caller's new but equal list (columns
// built afresh at every render) keeps the identity of the first, so hooks can depend on it.
import { useRef } from "react";

export function useKeyed<T>(value: T, key: string): T {
  const held = useRef({ key, value });
  if (held.current.key !== key) held.current = { key, value };
  return held.current.value;
}
