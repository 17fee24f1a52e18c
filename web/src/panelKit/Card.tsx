// Small pieces the desk and settings panels share: a titled status card and the options
// of a drop-down whose values are their own labels.
import type { ReactNode } from "react";

import "./panelKit.css";

export function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="panel-card">
      <div className="panel-card-title">{title}</div>
      <div className="panel-card-value">{children}</div>
    </div>
  );
}

export function Cards({ children }: { children: ReactNode }) {
  return <div className="panel-cards">{children}</div>;
}

export function Options({ values }: { values: readonly string[] }) {
  return (
    <>
      {values.map((v) => (
        <option key={v} value={v}>
          {v}
        </option>
      ))}
    </>
  );
}
