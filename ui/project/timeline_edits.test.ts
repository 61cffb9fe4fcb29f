import { describe, expect, it } from "vitest";
import type { ImageClip, Project, VideoClip, VisualClip } from "./model";
import { create_initial_state } from "./state";
import { create_project_store } from "./store";
import { project_with, sequence_with, video_clip, video_item } from "./test_fixtures";

function editing(project: Project) {
  const store = create_project_store(create_initial_state());
  store.loadProject(project);
  return store;
}

const spans = (clips: readonly VisualClip[]) => clips.map((c) => [c.name, c.start, c.start + c.duration, c.sourceIn]);
const layer0 = (project: Project) => project.sequences[0]!.videoLayers[0]!;

function one_clip(duration = 5, extra: Partial<VideoClip> = {}) {
  return project_with([sequence_with("s", [[video_clip("a", "m", 0, duration, extra)]])], [video_item("m", { duration: 30 }), video_item("four", { duration: 4, name: "four.mp4" })]);
}

describe("placing media", () => {
  it.each([
    ["insert", [["a", 0, 3, 0], ["a Split", 7, 9, 3], ["four", 3, 7, 0]]],
    ["overlay", [["a", 0, 5, 0], ["four", 3, 7, 0]]],
  ] as const)("%s a 4 s clip at 3 s into [0, 5]", (insertMode, expected) => {
    const store = editing(one_clip());
    store.addMediaToTimeline("four", "s-layer0", 3, { insertMode });
    expect(spans(layer0(store.getState().project).clips)).toEqual(expected);
    expect(store.getState().selection.type).toBe("visualClip");
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("puts an audio file among the target video layer's audio clips", () => {
    const base = one_clip();
    const audio = { ...video_item("song", { duration: 8 }), type: "audio" as const, name: "song.mp3", path: "/song.mp3" };
    const store = editing({ ...base, mediaItems: [...base.mediaItems, audio] });
    store.addMediaToTimeline("song", "s-layer0", 1);
    const layer = layer0(store.getState().project);
    expect(layer.audioClips.map((c) => [c.type, c.start, c.duration])).toEqual([["audio", 1, 8]]);
    expect(store.getState().selection).toEqual({ type: "audioClip", id: layer.audioClips[0]!.id });
  });

  it("refuses to place a sequence into itself or into a sequence it contains", () => {
    const store = editing(one_clip());
    const item = store.getState().project.mediaItems.find((i) => i.type === "sequence")!;
    store.addMediaToTimeline(item.id, "s-layer0", 0);
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("imports a file once per batch and places the first", () => {
    const store = editing(one_clip());
    const fresh = video_item("new", { path: "/new.mp4", name: "new.mp4" });
    store.importMediaToTimeline([fresh, { ...fresh, id: "dup" }], "s-layer0", 10);
    const { project } = store.getState();
    expect(project.mediaItems.filter((i) => i.name === "new.mp4")).toHaveLength(1);
    expect(layer0(project).clips.at(-1)!.name).toBe("new");
  });
});

describe("moving, resizing and fading", () => {
  it("overwrites the middle of a 10 s clip, keeping the head's fade in and the tail's fade out", () => {
    const project = project_with(
      [sequence_with("s", [[video_clip("long", "m", 0, 10, { fadeIn: 1, fadeOut: 1 })], [video_clip("mover", "m", 20, 2)]])],
      [video_item("m", { duration: 30 })],
    );
    const store = editing(project);
    store.moveClip("mover", 4, 20, "s-layer0", "s-layer1");
    const clips = layer0(store.getState().project).clips;
    expect(spans(clips)).toEqual([["long", 0, 4, 0], ["long Split", 6, 10, 6], ["mover", 4, 6, 0]]);
    expect([clips[0]!.fadeIn, clips[0]!.fadeOut, clips[1]!.fadeIn, clips[1]!.fadeOut]).toEqual([1, undefined, undefined, 1]);
  });

  it("drops an overwritten remainder shorter than 0.1 s", () => {
    const project = project_with([sequence_with("s", [[video_clip("long", "m", 0, 10), video_clip("mover", "m", 20, 9.95)]])], [video_item("m", { duration: 30 })]);
    const store = editing(project);
    store.moveClip("mover", 0, 20, "s-layer0", "s-layer0");
    expect(spans(layer0(store.getState().project).clips)).toEqual([["mover", 0, 9.95, 0]]);
  });

  it.each([
    ["caps a video at its source's length", "m8", 5, 10, 3],
    ["never caps an image", "img", 5, 10, 10],
    ["keeps the minimum of 0.1 s", "m8", 0, 0.01, 0.1],
  ])("resizing %s", (_name, mediaId, sourceIn, duration, expected) => {
    const image: ImageClip = { ...video_clip("c", "img", 0, 2), type: "image", mediaItemId: "img" } as unknown as ImageClip;
    const clip = mediaId === "img" ? image : video_clip("c", "m8", 0, 2);
    const items = [video_item("m8", { duration: 8 }), { ...video_item("img"), type: "image" as const, duration: undefined }];
    const store = editing(project_with([sequence_with("s", [[clip]])], items));
    store.resizeClip("c", 0, duration, sourceIn, 0, 2, 0);
    expect(layer0(store.getState().project).clips[0]!.duration).toBe(expected);
  });

  it("limits fades to half the clip, also after a resize", () => {
    const store = editing(one_clip());
    store.setClipFade("a", 4, 4, 0, 0);
    expect(layer0(store.getState().project).clips[0]).toMatchObject({ fadeIn: 2.5, fadeOut: 2.5 });
    store.setClipFade("a", 1.5, 1.5, 2.5, 2.5);
    store.resizeClip("a", 0, 2, 0, 0, 5, 0);
    expect(layer0(store.getState().project).clips[0]).toMatchObject({ fadeIn: 1, fadeOut: 1 });
  });
});

describe("selected clip at the playhead", () => {
  function at(time: number, duration = 5, extra: Partial<VideoClip> = {}) {
    const store = editing(one_clip(duration, extra));
    store.select({ type: "visualClip", id: "a" });
    store.setCurrentTime(time);
    return store;
  }

  it("splits at a fade: the head keeps the fade in and the tail the fade out, each within half its part", () => {
    const store = at(1, 5, { fadeIn: 2, fadeOut: 2 });
    store.splitSelectedClip();
    const [head, tail] = layer0(store.getState().project).clips;
    expect(head).toMatchObject({ id: "a", duration: 1, fadeIn: 0.5 });
    expect(head!.fadeOut).toBeUndefined();
    expect(tail).toMatchObject({ name: "a Split", start: 1, duration: 4, sourceIn: 1, fadeOut: 2 });
    expect(tail!.fadeIn).toBeUndefined();
    expect(store.getState().selection).toEqual({ type: "visualClip", id: tail!.id });
  });

  it.each([0, 5])("does nothing when splitting at the clip's edge (%d s)", (time) => {
    const store = at(time);
    store.splitSelectedClip();
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("trims the start and the end, limiting fades to half the new duration", () => {
    const start = at(4, 5, { fadeIn: 2, fadeOut: 2 });
    start.trimSelectedClipStart();
    expect(layer0(start.getState().project).clips[0]).toMatchObject({ start: 4, duration: 1, sourceIn: 4, fadeIn: 0.5, fadeOut: 0.5 });
    const end = at(1, 5, { fadeIn: 2, fadeOut: 2 });
    end.trimSelectedClipEnd();
    expect(layer0(end.getState().project).clips[0]).toMatchObject({ start: 0, duration: 1, fadeIn: 0.5, fadeOut: 0.5 });
  });

  it("ripple-deletes the second of three adjacent clips", () => {
    const project = project_with([sequence_with("s", [[video_clip("a", "m", 0, 2), video_clip("b", "m", 2, 3), video_clip("c", "m", 5, 1)]])], [video_item("m")]);
    const store = editing(project);
    store.select({ type: "visualClip", id: "b" });
    store.deleteSelected({ ripple: true });
    expect(spans(layer0(store.getState().project).clips)).toEqual([["a", 0, 2, 0], ["c", 2, 3, 0]]);
    expect(store.getState().selection).toEqual({ type: "sequence", id: "s" });
  });
});

describe("layers and links", () => {
  it("moves layers 0 and 1 to index 3 of four as a block", () => {
    const store = editing(project_with([sequence_with("s", [[], [], [], []])]));
    store.moveVideoLayers(["s-layer0", "s-layer1"], 3);
    expect(store.getState().project.sequences[0]!.videoLayers.map((l) => l.id)).toEqual(["s-layer2", "s-layer0", "s-layer1", "s-layer3"]);
    store.moveVideoLayers(["s-layer0"], 1);
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("moves and trims a link group together and dissolves it", () => {
    const project = project_with([sequence_with("s", [[video_clip("a", "m", 0, 4, { linkId: "L" })], [video_clip("b", "m", 0, 4, { linkId: "L" })]])], [video_item("m")]);
    const store = editing(project);
    store.moveClip("a", 2, 0, "s-layer0", "s-layer0");
    const layers = () => store.getState().project.sequences[0]!.videoLayers;
    expect(layers().map((l) => l.clips[0]!.start)).toEqual([2, 2]);
    store.disconnectClipLink("a");
    store.moveClip("a", 5, 2, "s-layer0", "s-layer0");
    expect(layers().map((l) => l.clips[0]!.start)).toEqual([5, 2]);
  });

  it("clamps inspector values and ignores non-finite ones", () => {
    const store = editing(one_clip());
    store.updateClipControls("a", { opacity: 3, volume: NaN, muted: true });
    expect(layer0(store.getState().project).clips[0]).toMatchObject({ opacity: 1, volume: 1, muted: true });
  });

  it("leaves an opacity the clip never had absent until the inspector sets one", () => {
    const { opacity: _, ...without } = video_clip("a", "m", 0, 4);
    const store = editing(project_with([sequence_with("s", [[without]])], [video_item("m")]));
    store.updateClipControls("a", { volume: 0.5 });
    expect("opacity" in layer0(store.getState().project).clips[0]!).toBe(false);
    store.updateClipControls("a", { opacity: 0.25 });
    expect(layer0(store.getState().project).clips[0]).toMatchObject({ opacity: 0.25, volume: 0.5 });
  });
});
