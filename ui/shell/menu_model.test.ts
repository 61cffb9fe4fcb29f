import { describe, expect, it } from "vitest";
import { translator } from "../i18n/translate";
import {
  app_menu_entries,
  app_menu_position,
  media_context_menu_entries,
  projection_item_menu_entries,
  sequence_add_menu_position,
  type MenuEntry,
  type MenuItemEntry,
  type MenuSectionEntry,
} from "./menu_model";
import type { RecentProjectEntry } from "./recent_projects";

const t = translator("en");
const recent: RecentProjectEntry[] = [
  { id: "/shows/Hall.qiro", name: "Hall", path: "/shows/Hall.qiro", updatedAt: 2 },
  { id: "browser show", name: "browser show", updatedAt: 1 },
];

const summary = (entries: MenuEntry[]) =>
  entries.map((entry) =>
    entry.kind === "section"
      ? { section: entry.label, items: entry.items.map((item) => [item.label, item.enabled]), empty: entry.emptyLabel }
      : [entry.label, entry.hint ?? null, entry.enabled, entry.command.type],
  );

describe("application menus", () => {
  it("File: the four commands, then the recent projects, newest first, disabled without a path", () => {
    expect(summary(app_menu_entries("file", { t, recentProjects: recent, hostAvailable: true, snapping: true }))).toEqual([
      ["New Project", null, true, "new-project"],
      ["Open", null, true, "open"],
      ["Save", null, true, "save"],
      ["Save As", null, true, "save-as"],
      { section: "Recent Projects", items: [["Hall", true], ["browser show", false]], empty: "No recent projects" },
    ]);
    const section = app_menu_entries("file", { t, recentProjects: recent, hostAvailable: true, snapping: true })[4] as MenuSectionEntry;
    expect(section.items[0]!.command).toEqual({ type: "open-recent", entry: recent[0] });
  });

  it("File in a plain browser: every recent entry is disabled; an empty list says so", () => {
    const browser = app_menu_entries("file", { t, recentProjects: recent, hostAvailable: false, snapping: true });
    expect((browser[4] as MenuSectionEntry).items.map((item) => item.enabled)).toEqual([false, false]);
    const empty = app_menu_entries("file", { t, recentProjects: [], hostAvailable: true, snapping: true });
    expect((empty[4] as MenuSectionEntry).items).toEqual([]);
  });

  it("Edit: key hints, and the snapping tick follows the switch", () => {
    const on = summary(app_menu_entries("edit", { t, recentProjects: [], hostAvailable: true, snapping: true }));
    expect(on).toEqual([
      ["Undo", "Ctrl+Z", true, "undo"],
      ["Redo", "Ctrl+Shift+Z", true, "redo"],
      ["Cut", "Ctrl+X", true, "cut"],
      ["Copy", "Ctrl+C", true, "copy"],
      ["Paste", "Ctrl+V", true, "paste"],
      ["Delete", "Delete", true, "delete"],
      ["Toggle Snapping", "✓", true, "toggle-snapping"],
      ["Settings...", null, true, "settings"],
    ]);
    const off = app_menu_entries("edit", { t, recentProjects: [], hostAvailable: true, snapping: false });
    expect((off[6] as MenuItemEntry).hint).toBe("");
  });

  it("Help: About; Korean texts come from the Korean table", () => {
    expect(summary(app_menu_entries("help", { t, recentProjects: [], hostAvailable: true, snapping: true }))).toEqual([
      ["About", null, true, "about"],
    ]);
    const ko = app_menu_entries("file", { t: translator("ko"), recentProjects: [], hostAvailable: true, snapping: true });
    expect((ko[0] as MenuItemEntry).label).toBe(translator("ko")("menu.newProject"));
    expect((ko[0] as MenuItemEntry).label).not.toBe("New Project");
  });

  it("opens under its title and the add menu 4 px below its button", () => {
    expect(app_menu_position({ left: 40, bottom: 32 })).toEqual({ x: 40, y: 32 });
    expect(sequence_add_menu_position({ left: 300, bottom: 100 })).toEqual({ x: 300, y: 104 });
  });
});

describe("popup menus", () => {
  it("media context menu: one item, several items, and Options for a single sequence", () => {
    expect(media_context_menu_entries({ selectedCount: 1, singleSequenceId: null }).map((e) => e.label)).toEqual(["Delete Item"]);
    expect(media_context_menu_entries({ selectedCount: 3, singleSequenceId: null }).map((e) => e.label)).toEqual(["Delete 3 Items"]);
    const sequence = media_context_menu_entries({ selectedCount: 1, singleSequenceId: "seq-1" });
    expect(sequence.map((e) => [e.label, e.command])).toEqual([
      ["Delete Item", { type: "delete-media-items" }],
      ["Options", { type: "sequence-options", sequenceId: "seq-1" }],
    ]);
  });

  it.each([
    // index, count, internal -> labels with their enabled state
    [0, 3, false, [["Reset Position (Double-click)", true], ["Correct UV Distortion", true], ["Move Up", false], ["Move Down", true], ["Delete Surface", true]]],
    [2, 3, false, [["Reset Position (Double-click)", true], ["Correct UV Distortion", true], ["Move Up", true], ["Move Down", false], ["Delete Surface", true]]],
    [0, 1, false, [["Reset Position (Double-click)", true], ["Correct UV Distortion", true], ["Move Up", false], ["Move Down", false], ["Delete Surface", true]]],
    [1, 3, true, [["Reset Position (Double-click)", true], ["Correct UV Distortion", true]]],
  ] as const)("projection item menu for surface %i of %i (input view %s)", (surfaceIndex, surfaceCount, internal, expected) => {
    const entries = projection_item_menu_entries({ t, type: "surface", internal, surfaceIndex, surfaceCount });
    expect(entries.map((entry) => [entry.label, entry.enabled])).toEqual(expected);
  });

  it("projection item menu: moves name their target index; an output only offers its deletion", () => {
    const entries = projection_item_menu_entries({ t, type: "surface", internal: false, surfaceIndex: 1, surfaceCount: 3 });
    expect(entries.filter((e) => e.command.type === "move-surface").map((e) => e.command)).toEqual([
      { type: "move-surface", index: 0 },
      { type: "move-surface", index: 2 },
    ]);
    expect(projection_item_menu_entries({ t, type: "output", internal: false, surfaceIndex: -1, surfaceCount: 0 }).map((e) => e.label)).toEqual([
      "Delete Output",
    ]);
  });
});
