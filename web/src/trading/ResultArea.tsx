// One result area of the desk: a validation verdict, or a receipt or error.
import { jsonText } from "../accountsCommon";
import { isRecord } from "../services/values";
import { FlashBox, ReceiptBlock } from "../table";
import type { ResultValue } from "./deskState";

function ValidationResult({ validation }: { validation: unknown }) {
  const v = isRecord(validation) ? validation : {};
  const passed = v.passed === true;
  const text = `${passed ? "Validation passed" : "Validation failed"}${v.requiresConfirmation === true ? " — confirmation required before submit." : ""}`;
  return (
    <>
      <FlashBox flash={{ ok: passed, text }} />
      <pre className="trading-pre">{jsonText(Array.isArray(v.issues) ? v.issues : [], 2)}</pre>
    </>
  );
}

export function ResultArea({ value }: { value: ResultValue | null }) {
  if (value && "validation" in value) return <ValidationResult validation={value.validation} />;
  return <ReceiptBlock value={value} />;
}
