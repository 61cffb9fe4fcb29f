import { describe, expect, it, vi } from "vitest";
import { rect_to_quad } from "./geometry";
import type { Project } from "./model";
import { create_initial_state, type ProjectState } from "./state";
import { create_project_store } from "./store";
import { project_with, sequence_with, video_clip, video_item } from "./test_fixtures";

function clip_of(state: ProjectState, id: string) {
  for (const s of state.project.sequences) for (const l of s.videoLayers) for (const c of [...l.clips, ...l.audioClips]) if (c.id === id) return { clip: c, layerId: l.id };
  return null;
}

function editing(project: Project) {
  const store = create_project_store(create_initial_state());
  store.loadProject(project);
  return store;
}

const two_layers = () =>
  project_with(
    [sequence_with("s", [[video_clip("a", "m", 0, 4, { fadeIn: 1.5, fadeOut: 1.5 }), video_clip("b", "m", 6, 4)], [video_clip("c", "m", 0, 10)]])],
    [video_item("m", { duration: 30 })],
  );

describe("store mechanism", () => {
  it("notifies subscribers with the new and previous state only on change", () => {
    const store = create_project_store();
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    store.setIsPlaying(false);
    expect(listener).not.toHaveBeenCalled();
    const before = store.getState();
    store.setIsPlaying(true);
    expect(listener).toHaveBeenCalledWith(store.getState(), before);
    unsubscribe();
    store.setIsPlaying(false);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("takes an action's result as the whole state: a key the action removes is gone", () => {
    const store = editing(two_layers());
    store.select({ type: "visualClip", id: "a" });
    store.copySelected();
    store.cutSelected();
    store.resizeClipPreview("b", 6, 2, 0);
    expect(store.getState().clipboard).toBeDefined();
    store.loadProject(two_layers());
    const state = store.getState();
    expect("clipboard" in state).toBe(false);
    expect([state.undoStack, state.redoStack, state.dragStart]).toEqual([[], [], null]);
    store.select({ type: "videoLayer", id: "s-layer0" });
    const selected = store.getState();
    store.pasteClipboard();
    expect(store.getState()).toBe(selected);
  });

  it("starts with an empty project holding one output", () => {
    const { project, selection } = create_project_store().getState();
    expect(project.name).toBe("Untitled QIRO Project");
    expect([project.mediaItems.length, project.sequences.length, project.surfaces.length, project.outputs.length]).toEqual([0, 0, 0, 1]);
    expect(selection).toEqual({ type: "project", id: project.id });
  });
});

describe("drag protocol", () => {
  it("records one entry for fifty previews and a commit, and undo restores the start exactly", () => {
    const store = editing(two_layers());
    const start = store.getState().project;
    for (let i = 1; i <= 50; i += 1) store.resizeClipPreview("a", 0, 4 - i * 0.07, 0);
    // The preview shortened the clip to 0.5 s, which cut its fades to 0.25 s.
    store.resizeClip("a", 0, 3.5, 0, 0, 4, 0);
    const state = store.getState();
    expect(state.undoStack).toHaveLength(1);
    expect(clip_of(state, "a")!.clip).toMatchObject({ duration: 3.5, fadeIn: 0.25, fadeOut: 0.25 });
    store.undo();
    expect(store.getState().project).toEqual(start);
    expect(clip_of(store.getState(), "a")!.clip).toMatchObject({ duration: 4, fadeIn: 1.5, fadeOut: 1.5 });
  });

  it("undoes a cross-layer move with the layer order of the drag's start", () => {
    const store = editing(two_layers());
    const start = store.getState().project;
    store.moveClipPreview("b", 3, "s-layer1");
    store.moveClipPreview("b", 5, "s-layer0");
    store.moveClipPreview("b", 7, "s-layer1");
    store.moveClip("b", 7, 6, "s-layer1", "s-layer0");
    expect(clip_of(store.getState(), "b")!.layerId).toBe("s-layer1");
    store.undo();
    expect(store.getState().project).toEqual(start);
  });

  it("undoes a drag released between layers back to where the drag took the clip from", () => {
    const store = editing(two_layers());
    const start = store.getState().project;
    store.moveClipPreview("b", 8, "s-layer1");
    store.moveClipPreview("b", 9, "s-layer0");
    store.moveClipToNewLayer("b", 9, 1, "video");
    const state = store.getState();
    expect(state.project.sequences[0]!.videoLayers.map((l) => l.clips.map((c) => [c.id, c.start]))).toEqual([[["a", 0]], [["b", 9]], [["c", 0]]]);
    expect(state.undoStack).toHaveLength(1);
    expect(state.dragStart).toBeNull();
    store.undo();
    expect(store.getState().project).toEqual(start);
  });

  it("adds no entry for a clip drag released where it started, but does for a quad drag", () => {
    const store = editing(two_layers());
    const start = store.getState().project;
    store.resizeClipPreview("a", 0, 0.4, 0);
    store.resizeClipPreview("a", 0, 4, 0);
    store.resizeClip("a", 0, 4, 0, 0, 4, 0);
    expect(store.getState().undoStack).toHaveLength(0);
    expect(store.getState().project).toEqual(start);
    store.setClipFade("a", 1.5, 1.5, 1.5, 1.5);
    store.moveClip("b", 6, 6, "s-layer0", "s-layer0");
    expect(store.getState().undoStack).toHaveLength(0);
    const surface = { type: "projectionTarget" as const, id: "surface-s" };
    const quad = start.surfaces[0]!.outputTransform;
    store.updateQuadTransform(surface, quad, quad);
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("rebuilds the before project from the starting values without a preview", () => {
    const store = editing(two_layers());
    const moved = rect_to_quad({ x: 1, y: 0, width: 1, height: 1 });
    store.updateSurfaceOutputTransforms([{ targetId: "surface-s", transform: moved, previousTransform: rect_to_quad({ x: 0, y: 0, width: 2, height: 1 }) }]);
    expect(store.getState().project.surfaces[0]!.outputTransform).toEqual(moved);
    store.undo();
    expect(store.getState().project.surfaces[0]!.outputTransform).toEqual(rect_to_quad({ x: 0, y: 0, width: 2, height: 1 }));
  });

  it("puts a cancelled drag's start back without an entry, keeping media imported meanwhile", () => {
    const store = editing(two_layers());
    const start = store.getState().project;
    const surface = { type: "projectionTarget" as const, id: "surface-s" };
    store.updateQuadTransformPreview(surface, rect_to_quad({ x: 1, y: 0, width: 1, height: 1 }));
    store.importMediaItems([video_item("late")], { selectImported: false });
    store.updateQuadTransformPreview(surface, rect_to_quad({ x: 2, y: 0, width: 1, height: 1 }));
    store.cancelDrag();
    const state = store.getState();
    expect(state.project.surfaces).toEqual(start.surfaces);
    expect(state.project.mediaItems.map((item) => item.name)).toContain("late.mp4");
    expect(state.undoStack).toHaveLength(0);
    expect(state.dragStart).toBeNull();
    // The next drag starts afresh: its undo goes back to the start, not to a stale first preview.
    store.updateQuadTransformPreview(surface, rect_to_quad({ x: 3, y: 0, width: 1, height: 1 }));
    store.updateQuadTransform(surface, rect_to_quad({ x: 3, y: 0, width: 1, height: 1 }), start.surfaces[0]!.outputTransform);
    store.undo();
    expect(store.getState().project.surfaces).toEqual(start.surfaces);
  });

  it("ignores quads with non-finite corners", () => {
    const store = editing(two_layers());
    const project = store.getState().project;
    const bad = rect_to_quad({ x: NaN, y: 0, width: 1, height: 1 });
    store.updateQuadTransformPreview({ type: "projectionTarget", id: "surface-s" }, bad);
    store.updateSurfaceSourceUvPreview("surface-s", rect_to_quad({ x: 0, y: Infinity, width: 1, height: 1 }));
    expect(store.getState().project).toBe(project);
  });
});

describe("history", () => {
  type Store = ReturnType<typeof editing>;
  const surface = { type: "projectionTarget" as const, id: "surface-s" };
  // Each way an edit is recorded: a plain edit, a clip drag, a quad drag.
  it.each([
    ["a recorded edit", (store: Store) => {
      store.select({ type: "visualClip", id: "a" });
      store.cutSelected();
    }],
    ["a clip drag", (store: Store) => {
      store.moveClipPreview("b", 7, "s-layer0");
      store.moveClip("b", 7, 6, "s-layer0", "s-layer0");
    }],
    ["a quad drag", (store: Store) => {
      const start = store.getState().project.surfaces[0]!.outputTransform;
      store.updateQuadTransformPreview(surface, rect_to_quad({ x: 1, y: 0, width: 1, height: 1 }));
      store.updateQuadTransform(surface, rect_to_quad({ x: 1, y: 1, width: 1, height: 1 }), start);
    }],
  ] as const)("%s after an undo empties the redo stack and is undone alone", (_name, edit) => {
    const store = editing(two_layers());
    const start = store.getState().project;
    store.select({ type: "visualClip", id: "c" });
    store.cutSelected();
    store.undo();
    expect(store.getState().redoStack).toHaveLength(1);

    edit(store);
    const edited = store.getState();
    expect(edited.project).not.toEqual(start);
    expect(edited.redoStack).toEqual([]);
    store.redo();
    expect(store.getState()).toBe(edited);
    store.undo();
    expect(store.getState().project).toEqual(start);
    expect(store.getState().undoStack).toEqual([]);
  });
});

describe("undo and redo keep what records no entry", () => {
  it("keeps media imported since the undone edit", () => {
    const store = editing(two_layers());
    store.cutSelected(); // nothing selected: no entry
    store.select({ type: "visualClip", id: "a" });
    store.cutSelected();
    store.importMediaItems([video_item("new", { path: "/media/new.mp4" })]);
    const imported = store.getState().project.mediaItems.at(-1)!;
    store.undo();
    expect(clip_of(store.getState(), "a")).not.toBeNull();
    expect(store.getState().project.mediaItems.map((i) => i.id)).toContain(imported.id);
    store.redo();
    expect(clip_of(store.getState(), "a")).toBeNull();
    expect(store.getState().project.mediaItems.map((i) => i.id)).toContain(imported.id);
  });

  it("keeps finished proxies, HAP versions, bake records and display assignments", () => {
    const store = editing(two_layers());
    store.select({ type: "visualClip", id: "a" });
    store.cutSelected();
    store.updateMediaProxyByPath("/media/m.mp4", { proxyStatus: "ready", proxy720Path: "/p/720.mp4", nativeOptimizedStatus: "available", nativeOptimizedPath: "/hap.mov", nativeOptimizedKind: "hap" });
    const outputId = store.getState().project.outputs[0]!.id;
    store.setOutputBake(outputId, { enabled: true, status: "ready", path: "/bake/output.mp4" });
    store.assignDefaultOutputDisplay("0:0:1920x1080");
    store.undo();
    const { project } = store.getState();
    expect(project.mediaItems.find((i) => i.id === "m")).toMatchObject({ proxyStatus: "ready", proxy720Path: "/p/720.mp4", nativeOptimizedPath: "/hap.mov", nativeOptimizedKind: "hap" });
    expect(project.outputs[0]!.bake).toMatchObject({ status: "ready", path: "/bake/output.mp4" });
    expect(project.outputs[0]!.displayId).toBe("0:0:1920x1080");
    expect(clip_of(store.getState(), "a")).not.toBeNull();
  });

  it("still undoes a recorded change of the same fields", () => {
    const store = editing(two_layers());
    const quad = rect_to_quad({ x: 0, y: 0, width: 1, height: 1 });
    const output = { type: "output" as const, id: store.getState().project.outputs[0]!.id };
    const before = store.getState().project.outputs[0]!;
    store.updateQuadTransform(output, quad, before.transform);
    store.undo();
    expect(store.getState().project.outputs[0]).toEqual(before);
  });

  it("does nothing after loading a project", () => {
    const store = editing(two_layers());
    store.select({ type: "visualClip", id: "a" });
    store.cutSelected();
    store.loadProject(two_layers());
    const state = store.getState();
    store.undo();
    expect(store.getState()).toBe(state);
  });
});

describe("selection rules", () => {
  function shared_sequence() {
    const base = two_layers();
    return { ...base, surfaces: [base.surfaces[0]!, { ...base.surfaces[0]!, id: "twin", name: "Twin" }] };
  }

  it("selects the surfaces showing a clip's sequence, keeping a selected one", () => {
    const store = editing(shared_sequence());
    store.select({ type: "visualClip", id: "a" });
    expect(store.getState().selectedSurfaceIds).toEqual(["surface-s", "twin"]);
    store.setSurfaceSelection("twin");
    store.select({ type: "visualClip", id: "b" });
    expect(store.getState().selectedSurfaceIds).toEqual(["twin"]);
    expect(store.getState().focusedSelection).toEqual({ type: "visualClip", id: "b" });
  });

  it.each([
    ["single", ["surface-s"], "twin", ["twin"]],
    ["toggle", ["surface-s"], "twin", ["surface-s", "twin"]],
    ["toggle", ["surface-s", "twin"], "twin", ["surface-s"]],
    ["range", ["twin"], "surface-s", ["surface-s", "twin"]],
    ["range", ["gone"], "twin", ["twin"]],
  ] as const)("surface list: %s from %o with %s", (mode, start, id, expected) => {
    const store = editing(shared_sequence());
    store.setState({ ...store.getState(), selectedSurfaceIds: [...start] });
    store.setSurfaceSelection(id, mode);
    expect(store.getState().selectedSurfaceIds).toEqual(expected);
  });

  it("clears the surface selection: a selected surface gives way to the project, a clip keeps its selection", () => {
    const store = editing(shared_sequence());
    store.setSurfaceSelection("twin");
    store.clearSurfaceSelection();
    expect(store.getState()).toMatchObject({ selection: { type: "project" }, selectedSurfaceIds: [] });
    store.select({ type: "visualClip", id: "a" });
    store.clearSurfaceSelection();
    expect(store.getState()).toMatchObject({ selection: { type: "visualClip", id: "a" }, selectedSurfaceIds: [] });
    const unchanged = store.getState();
    store.clearSurfaceSelection();
    expect(store.getState()).toBe(unchanged);
  });

  it("selects a media item only when exactly one is selected, and may keep the surface selection", () => {
    const store = editing(shared_sequence());
    const [first, second] = store.getState().project.mediaItems;
    store.setSurfaceSelection("twin");
    store.setMediaSelection(first!.id, "single", { preserveSurfaceSelection: true });
    expect(store.getState().selection).toEqual({ type: "projectionTarget", id: "twin" });
    expect(store.getState().focusedSelection).toEqual({ type: "mediaItem", id: first!.id });
    store.setMediaSelection(second!.id, "toggle");
    expect(store.getState().selection.type).toBe("project");
    expect(store.getState().selectedSurfaceIds).toEqual([]);
  });
});

describe("playhead", () => {
  it("rounds, clamps at 0, grows the timeline and stops at the play end", () => {
    const store = editing(two_layers());
    store.setCurrentTime(-3);
    expect(store.getState().currentTime).toBe(0);
    store.setCurrentTime(123.456);
    expect(store.getState().currentTime).toBe(123.46);
    store.setCurrentTime(NaN);
    expect(store.getState().currentTime).toBe(123.46);
    store.setCurrentTime(1);
    store.setIsPlaying(true);
    store.setCurrentTime(10);
    expect(store.getState().isPlaying).toBe(false);
  });

  it("stays at 0 without an active sequence or surface sources", () => {
    const store = create_project_store();
    store.setCurrentTime(5);
    expect(store.getState().currentTime).toBe(0);
  });

  it("restarts from the all-surface in point with no surface selected, else from 0", () => {
    const base = two_layers();
    const store = editing({ ...base, allSurfaceInPoint: 2 });
    store.setCurrentTime(10);
    store.togglePlayback();
    expect(store.getState()).toMatchObject({ isPlaying: true, currentTime: 2 });
    store.setIsPlaying(false);
    store.setSurfaceSelection("surface-s");
    store.setCurrentTime(10);
    store.togglePlayback();
    expect(store.getState()).toMatchObject({ isPlaying: true, currentTime: 0 });
  });
});

describe("clipboard", () => {
  it("pastes an audio clip into the selected video layer's audio clips", () => {
    const base = two_layers();
    const sequence = base.sequences[0]!;
    const audio = { id: "au", type: "audio" as const, name: "au", start: 0, duration: 2, sourceIn: 0, selected: false, mediaItemId: "m", volume: 1, muted: false, linkId: "L" };
    const project = { ...base, sequences: [{ ...sequence, audioLayers: [{ id: "al", name: "Audio Layer 1", enabled: true, locked: false, clips: [audio] }] }] };
    const store = editing(project);
    store.select({ type: "audioClip", id: "au" });
    store.copySelected();
    store.select({ type: "videoLayer", id: "s-layer1" });
    store.setCurrentTime(3.333);
    store.pasteClipboard();
    const state = store.getState();
    const layer = state.project.sequences[0]!.videoLayers[1]!;
    expect(layer.audioClips).toHaveLength(1);
    expect(layer.audioClips[0]).toMatchObject({ start: 3.33, selected: false });
    expect(layer.audioClips[0]!.linkId).toBeUndefined();
    expect(layer.audioClips[0]!.id).not.toBe("au");
    expect(state.selection).toEqual({ type: "audioClip", id: layer.audioClips[0]!.id });
    expect(state.undoStack).toHaveLength(1);
  });
});

describe("drags and unrecorded changes", () => {
  it("keeps media imported during a drag when the drag is undone", () => {
    const store = editing(two_layers());
    store.resizeClipPreview("a", 0, 2, 0);
    store.importMediaItems([video_item("during", { path: "/during.mp4" })]);
    store.resizeClip("a", 0, 2, 0, 0, 4, 0);
    store.undo();
    expect(store.getState().project.mediaItems.some((item) => item.name === "during.mp4")).toBe(true);
    expect(clip_of(store.getState(), "a")!.clip.duration).toBe(4);
  });
});
