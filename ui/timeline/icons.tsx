// The timeline's 16 x 16 line icons.
import type { ReactNode } from "react";

function Icon({ children }: { children: ReactNode }) {
  return (
    <svg className="timeline-icon" width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor"
      strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

export const TrimStartIcon = () => (
  <Icon>
    <path d="M5 2.5v11" />
    <path d="M8 5.5h5.5v5H8" />
    <path d="M2.5 8h5" />
  </Icon>
);

export const TrimEndIcon = () => (
  <Icon>
    <path d="M11 2.5v11" />
    <path d="M8 5.5H2.5v5H8" />
    <path d="M8.5 8h5" />
  </Icon>
);

export const SplitIcon = () => (
  <Icon>
    <path d="M8 1.5v13" />
    <path d="M2.5 5h3.5v6H2.5" />
    <path d="M13.5 5H10v6h3.5" />
  </Icon>
);

export const DeleteIcon = () => (
  <Icon>
    <path d="M2.5 4.5h11" />
    <path d="M6 4.5V2.5h4v2" />
    <path d="M4 4.5l.8 9h6.4l.8-9" />
    <path d="M6.8 7v4M9.2 7v4" />
  </Icon>
);

export const SnapIcon = () => (
  <Icon>
    <path d="M4 2.5v5a4 4 0 0 0 8 0v-5" />
    <path d="M4 2.5h2.5v5a1.5 1.5 0 0 0 3 0v-5H12" />
    <path d="M2.5 13.5h11" />
  </Icon>
);

export const FlagIcon = () => (
  <Icon>
    <path d="M3.5 14.5v-13" />
    <path d="M3.5 2h8.5l-2 3 2 3H3.5" />
  </Icon>
);
