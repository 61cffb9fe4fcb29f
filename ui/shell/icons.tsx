// The frame's line icons, drawn in the current text colour.
import type { SVGProps } from "react";

function Icon({ children, size = 22, ...rest }: SVGProps<SVGSVGElement> & { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {children}
    </svg>
  );
}

export const MediaIcon = () => (
  <Icon>
    <rect x="3" y="4.5" width="18" height="15" rx="2" />
    <path d="M3.5 16.5l5-5 4 4 2.5-2.5 5.5 5" />
    <circle cx="16" cy="9" r="1.4" />
  </Icon>
);

export const EffectsIcon = () => (
  <Icon>
    <circle cx="12" cy="12" r="2.2" />
    <path d="M12 2.5v3.5M12 18v3.5M2.5 12H6M18 12h3.5M5.3 5.3l2.5 2.5M16.2 16.2l2.5 2.5M5.3 18.7l2.5-2.5M16.2 7.8l2.5-2.5" />
  </Icon>
);

export const TextIcon = () => (
  <Icon>
    <path d="M5 5.5h14M12 5.5v13M9 18.5h6" />
  </Icon>
);

export const ProjectionIcon = () => (
  <Icon>
    <rect x="3" y="4" width="18" height="12" rx="1.6" />
    <path d="M12 16v3.5M8 20h8" />
  </Icon>
);

export const SlidersIcon = () => (
  <Icon size={18}>
    <path d="M4 6h9M17 6h3M4 12h3M11 12h9M4 18h11M19 18h1" />
    <circle cx="15" cy="6" r="2" />
    <circle cx="9" cy="12" r="2" />
    <circle cx="17" cy="18" r="2" />
  </Icon>
);

export const MinimizeIcon = () => (
  <Icon size={12} viewBox="0 0 12 12" strokeWidth={1}>
    <path d="M1 6.5h10" />
  </Icon>
);

export const MaximizeIcon = () => (
  <Icon size={12} viewBox="0 0 12 12" strokeWidth={1}>
    <rect x="1.5" y="1.5" width="9" height="9" />
  </Icon>
);

export const CloseIcon = ({ size = 12 }: { size?: number }) => (
  <Icon size={size} viewBox="0 0 12 12" strokeWidth={1}>
    <path d="M1.5 1.5l9 9M10.5 1.5l-9 9" />
  </Icon>
);

export const PlayIcon = () => (
  <Icon size={16} fill="currentColor" stroke="none">
    <path d="M7 4.5v15l12-7.5z" />
  </Icon>
);

export const PauseIcon = () => (
  <Icon size={16} fill="currentColor" stroke="none">
    <rect x="6" y="4.5" width="4" height="15" rx="1" />
    <rect x="14" y="4.5" width="4" height="15" rx="1" />
  </Icon>
);

export const BeginningIcon = () => (
  <Icon size={16}>
    <path d="M6 5v14" />
    <path d="M18 5.5v13L9 12z" fill="currentColor" stroke="none" />
  </Icon>
);

export const RepeatIcon = () => (
  <Icon size={16}>
    <path d="M4 11V9a3 3 0 0 1 3-3h11l-3-3M20 13v2a3 3 0 0 1-3 3H6l3 3" />
  </Icon>
);

export const StarIcon = ({ filled }: { filled: boolean }) => (
  <Icon size={14} fill={filled ? "currentColor" : "none"}>
    <path d="M12 3.5l2.6 5.3 5.8.8-4.2 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.2-4.1 5.8-.8z" />
  </Icon>
);
