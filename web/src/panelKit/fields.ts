// Binds the inputs of a form of texts to one state record.
import type { Dispatch, SetStateAction } from "react";

export function fieldsOf<T extends { [K in keyof T]: string }>(form: T, setForm: Dispatch<SetStateAction<T>>) {
  return (key: keyof T & string) => ({
    value: form[key],
    onChange: (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value })),
  });
}
