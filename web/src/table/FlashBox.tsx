// The outcome line of a panel's last action.
export interface Flash {
  ok: boolean;
  text: string;
}

export function FlashBox({ flash }: { flash: Flash | null | undefined }) {
  if (!flash) return null;
  return <div className={`flash ${flash.ok ? "ok" : "err"}`}>{flash.text}</div>;
}
