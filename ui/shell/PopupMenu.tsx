// A popup menu at a fixed viewport position. While it is open, a press
// outside it, a scroll anywhere, a window resize or Escape closes it.
import { useRef, type KeyboardEvent } from "react";
import type { MenuPosition } from "./frame_store";
import type { MenuCommand, MenuEntry, MenuItemEntry } from "./menu_model";
import { move_menu_focus, usePopupDismissal } from "../host/popup_dismissal";

export interface PopupMenuProps {
  className: string;
  label: string;
  position: MenuPosition;
  entries: readonly MenuEntry[];
  onChoose(command: MenuCommand): void;
  onClose(): void;
  // presses on these elements do not count as presses outside (the menu titles)
  ignorePressWithin?: string;
}

function MenuItemButton({ entry, onChoose }: { entry: MenuItemEntry; onChoose(command: MenuCommand): void }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="menu-item"
      disabled={!entry.enabled}
      title={entry.title}
      onClick={() => entry.enabled && onChoose(entry.command)}
    >
      <span className="menu-item-label">{entry.label}</span>
      {entry.hint !== undefined && <kbd>{entry.hint}</kbd>}
    </button>
  );
}

export function PopupMenu({ className, label, position, entries, onChoose, onClose, ignorePressWithin }: PopupMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  usePopupDismissal(menuRef, onClose, (target) => !!ignorePressWithin && target instanceof Element && target.closest(ignorePressWithin) !== null);

  const choose = (command: MenuCommand) => {
    onClose();
    onChoose(command);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    move_menu_focus(event.currentTarget, event.key === "ArrowDown" ? 1 : -1);
  };

  return (
    <div
      ref={menuRef}
      role="menu"
      aria-label={label}
      className={`timeline-context-menu ${className}`}
      style={{ left: position.x, top: position.y }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {entries.map((entry, index) =>
        entry.kind === "item" ? (
          <MenuItemButton key={index} entry={entry} onChoose={choose} />
        ) : (
          <div key={index} className="project-menu-section" role="group" aria-label={entry.label}>
            <div className="project-menu-caption" aria-hidden="true">
              {entry.label}
            </div>
            {entry.items.length === 0 ? (
              <div className="project-menu-empty">{entry.emptyLabel}</div>
            ) : (
              entry.items.map((item, itemIndex) => <MenuItemButton key={itemIndex} entry={item} onChoose={choose} />)
            )}
          </div>
        ),
      )}
    </div>
  );
}
