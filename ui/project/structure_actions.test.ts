import { describe, expect, it } from "vitest";
import { rect_to_quad } from "./geometry";
import type { Project } from "./model";
import { create_initial_state } from "./state";
import { create_project_store } from "./store";
import { project_with, sequence_clip, sequence_with, video_clip, video_item } from "./test_fixtures";

function editing(project: Project) {
  const store = create_project_store(create_initial_state());
  store.loadProject(project);
  return store;
}

const points = (project: Project, id = "s") => {
  const s = project.sequences.find((candidate) => candidate.id === id)!;
  return [s.inPoint, s.outPoint];
};

describe("in and out points", () => {
  it.each([
    ["in 5 s without out point, content ends at 3 s", { duration: 3 }, "in", 5, [5, 5.1]],
    ["out 2 s after an in point of 4 s", { duration: 10, inPoint: 4 }, "out", 2, [0, 2]],
    ["in 1.5 s after an out point of 1 s on 10 s", { duration: 10, outPoint: 1 }, "in", 1.5, [1.5, 10]],
    ["out without in point", { duration: 10 }, "out", 3.456, [0, 3.46]],
  ] as const)("%s", (_name, extra, which, time, expected) => {
    const store = editing(project_with([sequence_with("s", [[video_clip("c", "m", 0, extra.duration)]], extra)], [video_item("m")]));
    if (which === "in") store.setSequenceInPoint("s", time);
    else store.setSequenceOutPoint("s", time);
    expect(points(store.getState().project)).toEqual(expected);
  });

  it("makes every sequence clip of it follow an out point, and records nothing for an unchanged value or NaN", () => {
    const inner = sequence_with("inner", [[video_clip("c", "m", 0, 8)]]);
    const outer = sequence_with("outer", [[sequence_clip("n", inner, 0, 8)]]);
    const store = editing(project_with([outer, inner], [video_item("m")]));
    store.setSequenceOutPoint("inner", 3);
    const { project } = store.getState();
    expect(project.sequences[0]!.videoLayers[0]!.clips[0]!.duration).toBe(3);
    expect(project.mediaItems.find((i) => i.type === "sequence" && i.sequenceId === "inner")!.duration).toBe(3);
    store.setSequenceOutPoint("inner", 3);
    store.setSequenceOutPoint("inner", NaN);
    expect(store.getState().undoStack).toHaveLength(1);
  });
});

describe("media actions", () => {
  it("imports a file repeated in one batch once", () => {
    const store = editing(project_with([]));
    const item = video_item("x");
    store.importMediaItems([item, { ...item }]);
    expect(store.getState().project.mediaItems.filter((i) => i.name === "x.mp4")).toHaveLength(1);
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("deletes a media item's clips everywhere and leaves surfaces pointing at a deleted sequence", () => {
    const inner = sequence_with("inner", [[video_clip("c1", "m", 0, 4)]]);
    const outer = sequence_with("outer", [[video_clip("c2", "m", 0, 4), sequence_clip("n", inner, 4, 4)]]);
    const store = editing(project_with([outer, inner], [video_item("m")]));
    const innerItem = store.getState().project.mediaItems.find((i) => i.type === "sequence" && i.sequenceId === "inner")!;
    store.setMediaSelection("m");
    store.setMediaSelection(innerItem.id, "toggle");
    store.deleteSelectedMediaItems();
    const { project, selection } = store.getState();
    expect(project.sequences.map((s) => s.id)).toEqual(["outer"]);
    expect(project.sequences[0]!.videoLayers[0]!.clips).toEqual([]);
    expect(project.surfaces.find((s) => s.id === "surface-inner")!.sourceSequenceId).toBe("inner");
    expect(selection.type).toBe("project");
  });

  it("restarts proxy statuses when proxies are cleared", () => {
    const store = editing(project_with([], [video_item("m", { proxyStatus: "ready", proxy720Path: "/p.mp4", hasAlpha: true, path: "/a.webm" })]));
    store.clearMediaProxies();
    const item = store.getState().project.mediaItems[0]!;
    expect(item).toMatchObject({ proxyStatus: "none", alphaProxyStatus: "pending", editorAlphaProxyStatus: "pending" });
    expect("proxy720Path" in item).toBe(false);
  });
});

describe("surfaces", () => {
  it("backs two media surfaces of one file with sequences clip Seq 1 and clip Seq 2", () => {
    const store = editing(project_with([], [video_item("clip", { name: "clip.mp4" })]));
    store.addMediaItemToNewSurface("clip");
    store.addMediaItemToNewSurface("clip");
    const { project, selection } = store.getState();
    expect(project.sequences.map((s) => s.name)).toEqual(["clip Seq 1", "clip Seq 2"]);
    expect(project.surfaces.map((s) => s.name)).toEqual(["clip", "clip"]);
    expect(project.sequences[1]!.videoLayers[0]!.clips[0]).toMatchObject({ type: "video", start: 0, mediaItemId: "clip" });
    expect(selection).toEqual({ type: "projectionTarget", id: project.surfaces[1]!.id });
    expect(project.activeSequenceId).toBe(project.sequences[1]!.id);
  });

  it("makes a particle surface with its own sequence and item", () => {
    const store = editing(project_with([]));
    store.createParticleSurface("dust");
    const { project } = store.getState();
    const surface = project.surfaces[0]!;
    expect(surface.name).toBe("Particle Surface");
    const sequence = project.sequences.find((s) => s.id === surface.sourceSequenceId)!;
    expect(sequence.videoLayers[0]!.name).toBe("Particle Layer 1");
    expect(project.mediaItems.some((i) => i.type === "sequence" && i.sequenceId === sequence.id)).toBe(true);
  });

  it("moves surfaces, records every update and ignores a non-finite offset", () => {
    const store = editing(project_with([sequence_with("a", [[]]), sequence_with("b", [[]]), sequence_with("c", [[]])]));
    store.moveSurface("surface-a", 9);
    expect(store.getState().project.surfaces.map((s) => s.id)).toEqual(["surface-b", "surface-c", "surface-a"]);
    store.updateSurface("surface-a", { timelineOffset: NaN });
    store.updateSurface("surface-a", { timelineOffset: 3.456, outputTransform: rect_to_quad({ x: NaN, y: 0, width: 1, height: 1 }) });
    expect(store.getState().undoStack).toHaveLength(3);
    expect(store.getState().project.surfaces[2]).toMatchObject({ timelineOffset: 3.46 });
  });
});

describe("outputs", () => {
  it("gives the first display to the output without one and leaves the second unassigned", () => {
    const store = editing(project_with([]));
    store.assignDefaultOutputDisplay("0:0:1920x1080");
    store.assignDefaultOutputDisplay("1920:0:1920x1080");
    expect(store.getState().project.outputs.map((o) => o.displayId)).toEqual(["0:0:1920x1080"]);
  });

  it("reshapes an output for a new aspect ratio and queues enabled bakes", () => {
    const store = editing(project_with([sequence_with("s", [[]])]));
    const id = store.getState().project.outputs[0]!.id;
    store.updateOutput(id, { aspectRatio: 4 / 3 });
    const output = store.getState().project.outputs[0]!;
    expect(output.transform.topRight.x - output.transform.topLeft.x).toBeCloseTo(4 / 3, 5);
    store.bakeAllOutputs(() => "sig", () => "2026-01-01T00:00:00.000Z");
    expect(store.getState().project.outputs[0]!.bake).toMatchObject({ enabled: true, status: "pending", phase: "queued", signature: "sig", renderQuality: "full" });
  });
});
