// The result line under an order window's form.

export type OrderResult = { ok: true; text: string } | { ok: false; text: string } | null;

export function OrderFlash({ result }: { result: OrderResult }) {
  if (!result || !result.text) return null;
  return (
    <div className={`order-ticket-flash ${result.ok ? "ok" : "err"}`} role={result.ok ? "status" : "alert"}>
      {result.text}
    </div>
  );
}
