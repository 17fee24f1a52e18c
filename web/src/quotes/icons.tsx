// Line icons of the toolbar panels, drawn in the current text colour.
import type { ReactNode } from "react";

function Icon({ children }: { children: ReactNode }) {
  return (
    <svg
      className="tp-icon"
      width="14"
      height="14"
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.4"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export const SaveIcon = () => (
  <Icon>
    <path d="M3 2.5h8l2.5 2.5v8.5h-10.5z" />
    <path d="M5 2.5v3.5h5v-3.5" />
    <rect x="5" y="9" width="6" height="4.5" />
  </Icon>
);

export const PdfIcon = () => (
  <Icon>
    <path d="M4 1.5h5.5l3 3v10h-8.5z" />
    <path d="M9.5 1.5v3h3" />
    <path d="M6 9h4M6 11.5h4" />
  </Icon>
);

export const PrintIcon = () => (
  <Icon>
    <path d="M4.5 6v-4h7v4" />
    <rect x="2" y="6" width="12" height="5.5" rx="1" />
    <path d="M4.5 10h7v4h-7z" />
  </Icon>
);

export const TableIcon = () => (
  <Icon>
    <rect x="2" y="2.5" width="12" height="11" />
    <path d="M2 6h12M2 9.5h12M6.5 2.5v11" />
  </Icon>
);

export const RefreshIcon = () => (
  <Icon>
    <path d="M13 8a5 5 0 1 1-1.5-3.6" />
    <path d="M13 2.5v3h-3" />
  </Icon>
);

export const ArrowIcon = () => (
  <Icon>
    <path d="M3 8h10M9 4l4 4-4 4" />
  </Icon>
);
