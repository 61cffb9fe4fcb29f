// The contents of the application menus and the frame's popup menus, as
// plain data: what each item says, whether it can be chosen, and which
// command it gives. The frame turns commands into actions.
import type { RecentProjectEntry } from "./recent_projects";
import type { AppMenuType, MenuPosition } from "./frame_store";
import type { Translate } from "../i18n/translate";

export type MenuCommand =
  | { type: "new-project" }
  | { type: "open" }
  | { type: "save" }
  | { type: "save-as" }
  | { type: "open-recent"; entry: RecentProjectEntry }
  | { type: "undo" }
  | { type: "redo" }
  | { type: "cut" }
  | { type: "copy" }
  | { type: "paste" }
  | { type: "delete" }
  | { type: "toggle-snapping" }
  | { type: "settings" }
  | { type: "about" }
  | { type: "new-sequence" }
  | { type: "import-media" }
  | { type: "delete-media-items" }
  | { type: "sequence-options"; sequenceId: string }
  | { type: "reset-position" }
  | { type: "match-shape" }
  | { type: "move-surface"; index: number }
  | { type: "delete-surface" }
  | { type: "delete-output" };

export interface MenuItemEntry {
  kind: "item";
  label: string;
  hint?: string;
  title?: string;
  enabled: boolean;
  command: MenuCommand;
}

export interface MenuSectionEntry {
  kind: "section";
  label: string;
  items: MenuItemEntry[];
  // shown in place of the items when there are none
  emptyLabel: string;
}

export type MenuEntry = MenuItemEntry | MenuSectionEntry;

function item(label: string, command: MenuCommand, extra: Partial<Pick<MenuItemEntry, "hint" | "enabled" | "title">> = {}): MenuItemEntry {
  return { kind: "item", label, command, enabled: extra.enabled ?? true, ...(extra.hint !== undefined && { hint: extra.hint }), ...(extra.title !== undefined && { title: extra.title }) };
}

export interface AppMenuContext {
  t: Translate;
  recentProjects: readonly RecentProjectEntry[];
  hostAvailable: boolean;
  snapping: boolean;
}

export function app_menu_entries(type: AppMenuType, context: AppMenuContext): MenuEntry[] {
  const { t } = context;
  switch (type) {
    case "file":
      return [
        item(t("menu.newProject"), { type: "new-project" }),
        item(t("menu.open"), { type: "open" }),
        item(t("menu.save"), { type: "save" }),
        item(t("menu.saveAs"), { type: "save-as" }),
        {
          kind: "section",
          label: t("menu.recentProjects"),
          emptyLabel: t("menu.noRecentProjects"),
          items: context.recentProjects.map((entry) =>
            item(entry.name, { type: "open-recent", entry }, {
              enabled: entry.path !== undefined && context.hostAvailable,
              ...(entry.path !== undefined && { title: entry.path }),
            }),
          ),
        },
      ];
    case "edit":
      return [
        item(t("menu.undo"), { type: "undo" }, { hint: "Ctrl+Z" }),
        item(t("menu.redo"), { type: "redo" }, { hint: "Ctrl+Shift+Z" }),
        item(t("menu.cut"), { type: "cut" }, { hint: "Ctrl+X" }),
        item(t("menu.copy"), { type: "copy" }, { hint: "Ctrl+C" }),
        item(t("menu.paste"), { type: "paste" }, { hint: "Ctrl+V" }),
        item(t("menu.delete"), { type: "delete" }, { hint: "Delete" }),
        item(t("menu.toggleSnapping"), { type: "toggle-snapping" }, { hint: context.snapping ? "✓" : "" }),
        item(t("menu.settings"), { type: "settings" }),
      ];
    case "help":
      return [item(t("menu.about"), { type: "about" })];
  }
}

// Under the menu title, from its left edge.
export function app_menu_position(titleRect: Pick<DOMRect, "left" | "bottom">): MenuPosition {
  return { x: titleRect.left, y: titleRect.bottom };
}

// 4 px below the "+" button, from its left edge.
export function sequence_add_menu_position(buttonRect: Pick<DOMRect, "left" | "bottom">): MenuPosition {
  return { x: buttonRect.left, y: buttonRect.bottom + 4 };
}

export function sequence_add_menu_entries(t: Translate): MenuItemEntry[] {
  return [item(t("menu.newSequence"), { type: "new-sequence" }), item(t("menu.importMedia"), { type: "import-media" })];
}

export interface MediaContextSelection {
  selectedCount: number;
  // the sequence of the one selected item, when that item is a sequence
  singleSequenceId: string | null;
}

export function media_context_menu_entries({ selectedCount, singleSequenceId }: MediaContextSelection): MenuItemEntry[] {
  const entries = [item(selectedCount > 1 ? `Delete ${selectedCount} Items` : "Delete Item", { type: "delete-media-items" })];
  if (selectedCount === 1 && singleSequenceId !== null) entries.push(item("Options", { type: "sequence-options", sequenceId: singleSequenceId }));
  return entries;
}

export interface ProjectionItemContext {
  t: Translate;
  type: "surface" | "output";
  internal: boolean;
  // the surface's place in the list and the list's length
  surfaceIndex: number;
  surfaceCount: number;
}

export function projection_item_menu_entries(context: ProjectionItemContext): MenuItemEntry[] {
  const { t } = context;
  if (context.type === "output") return [item(t("menu.deleteOutput"), { type: "delete-output" })];
  const entries = [
    item(t("preview.resetPosition"), { type: "reset-position" }),
    item(t("preview.matchShape"), { type: "match-shape" }, { title: t("preview.matchShapeTitle") }),
  ];
  if (context.internal) return entries;
  const { surfaceIndex: index, surfaceCount: count } = context;
  return [
    ...entries,
    item(t("menu.moveUp"), { type: "move-surface", index: index - 1 }, { enabled: index > 0 }),
    item(t("menu.moveDown"), { type: "move-surface", index: index + 1 }, { enabled: index >= 0 && index < count - 1 }),
    item(t("menu.deleteSurface"), { type: "delete-surface" }),
  ];
}
