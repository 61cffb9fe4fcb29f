import { useLayoutEffect, useRef, useState } from "react";
import { move_menu_focus, usePopupDismissal } from "../host/popup_dismissal";

export interface MenuEntry {
  label: string;
  run(): void;
  disabled?: boolean;
}

interface TimelineMenuProps {
  x: number;
  y: number;
  entries: readonly MenuEntry[];
  label: string;
  onClose(): void;
  /** Fixed vertical placement (the add menu); otherwise the menu is kept inside the window. */
  placeAbove?: { bottom: number };
  /** The button that opened the menu: a press on it is its own toggle, not a press outside. */
  anchor?: HTMLElement | null;
}

/** A menu at a point, closed by a press outside, scrolling, resizing or Escape. */
export function TimelineMenu({ x, y, entries, label, onClose, placeAbove, anchor }: TimelineMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    const left = Math.max(6, Math.min(x, window.innerWidth - box.width - 6));
    const top = placeAbove ? Math.max(6, placeAbove.bottom - box.height) : Math.max(6, Math.min(y, window.innerHeight - box.height - 6));
    setPosition({ left, top });
    ref.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus();
  }, [x, y, placeAbove]);

  usePopupDismissal(ref, onClose, (target) => anchor?.contains(target) === true);

  return (
    <div
      ref={ref}
      className="timeline-menu"
      role="menu"
      aria-label={label}
      style={{ left: position.left, top: position.top }}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          move_menu_focus(event.currentTarget, event.key === "ArrowDown" ? 1 : -1);
        }
      }}
    >
      {entries.map((entry) => (
        <button
          key={entry.label}
          type="button"
          role="menuitem"
          disabled={entry.disabled}
          onClick={() => {
            onClose();
            entry.run();
          }}
        >
          {entry.label}
        </button>
      ))}
    </div>
  );
}
