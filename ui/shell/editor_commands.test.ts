import { describe, expect, it, vi } from "vitest";
import { create_initial_state } from "../project/state";
import { create_project_store, type ProjectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { create_editor_commands, type SourceVideo } from "./editor_commands";
import { create_frame_store, create_initial_frame_state } from "./frame_store";
import type { ProjectFileCommands } from "./project_files";
import { create_editor_transport } from "../engine/editor_transport";

// A sequence whose one layer holds clips at 0-2 s and 4-6 s, with a 20 s video item.
function setup(source: SourceVideo | null = null) {
  const sequence = sequence_with("seq", [[video_clip("a", "media", 0, 2), video_clip("b", "media", 4, 2)]]);
  const store: ProjectStore = create_project_store(create_initial_state(project_with([sequence], [video_item("media")])));
  const frame = create_frame_store(create_initial_frame_state(false));
  const files = { save_current_project: vi.fn(async () => {}) } as unknown as ProjectFileCommands;
  const commands = create_editor_commands({ store, frame, files, transport: create_editor_transport(store), source_video: () => source, import_media_dialog: null });
  const starts = () => store.getState().project.sequences[0]!.videoLayers[0]!.clips.map((clip) => [clip.id, clip.start]);
  return { store, frame, files, commands, starts };
}

describe("editor commands", () => {
  it.each<[string, (commands: ReturnType<typeof setup>["commands"]) => void, number]>([
    ["the Delete key closes the gap", (c) => c.run_shortcut("delete-ripple"), 2],
    ["Backspace leaves it", (c) => c.run_shortcut("delete"), 4],
    ["the Edit menu's Delete leaves it", (c) => c.run_menu_command({ type: "delete" }), 4],
  ])("%s", (_, run, start) => {
    const { store, commands, starts } = setup();
    store.select({ type: "visualClip", id: "a" });
    run(commands);
    expect(starts()).toEqual([["b", start]]);
  });

  it("with media items selected, Delete removes them and every clip using them, never the timeline selection alone", () => {
    const { store, commands, starts } = setup();
    store.select({ type: "visualClip", id: "a" });
    store.setMediaSelection("media");
    commands.run_shortcut("delete-ripple");
    expect(store.getState().project.mediaItems.some((item) => item.id === "media")).toBe(false);
    expect(starts()).toEqual([]);
  });

  it("Ctrl+A selects the active sequence, and does nothing without one", () => {
    const { store, commands } = setup();
    commands.run_shortcut("select-active-sequence");
    expect(store.getState().selection).toEqual({ type: "sequence", id: "seq" });
    const empty = create_project_store();
    const none = create_editor_commands({
      store: empty,
      frame: create_frame_store(create_initial_frame_state(false)),
      files: {} as ProjectFileCommands,
      transport: create_editor_transport(empty),
      source_video: () => null,
      import_media_dialog: null,
    });
    const before = empty.getState();
    none.run_shortcut("select-active-sequence");
    expect(empty.getState()).toBe(before);
  });

  it("I and O set the source marks while the source pane shows the one selected video, rounded and kept in order", () => {
    const element = { currentTime: 12.3456 } as HTMLVideoElement;
    const { store, frame, commands } = setup({ mediaItemId: "media", element });
    store.setMediaSelection("media");
    commands.run_shortcut("in-point");
    expect(frame.getState().sourceMarks.media).toEqual({ inPoint: 12.35 });
    element.currentTime = 3;
    commands.run_shortcut("out-point");
    // The out point is never before the in point.
    expect(frame.getState().sourceMarks.media).toEqual({ inPoint: 12.35, outPoint: 12.35 });
    frame.setSourceMarks("media", { outPoint: 10 });
    element.currentTime = 15;
    commands.run_shortcut("in-point");
    expect(frame.getState().sourceMarks.media?.inPoint).toBe(10);
  });

  it("I and O set the all-surface points on the all-surface timeline, else the active sequence's", () => {
    const { store, commands } = setup();
    store.setCurrentTime(1.5);
    commands.run_shortcut("in-point");
    expect(store.getState().project.allSurfaceInPoint).toBe(1.5);
    store.select({ type: "sequence", id: "seq" });
    store.setCurrentTime(5);
    commands.run_shortcut("out-point");
    expect(store.getState().project.sequences[0]!.outPoint).toBe(5);
  });

  it("Ctrl+S saves and Ctrl+Shift+S saves as, also with a path", () => {
    const { files, frame, commands } = setup();
    frame.setCurrentProjectPath("/shows/a.qiro");
    commands.run_shortcut("save");
    commands.run_shortcut("save-as");
    expect(vi.mocked(files.save_current_project).mock.calls).toEqual([[false], [true]]);
  });
});
