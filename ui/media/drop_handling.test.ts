import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem, Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { create_project_store, projectStore } from "../project/store";
import { add_source_item } from "./SourceVideoPane";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { install_media_drop_handling, TIMELINE_DROP_TARGET_EVENT } from "./drop_handling";
import { apply_file_drop, apply_media_item_drop, plan_file_drop, plan_media_item_drop } from "./drop_rules";
import { insertion_index_for_rows, media_drop_hit_test } from "./drop_targets";
import { TestHost, install_test_host } from "../host/test_host";
import { mediaJobsStore, reset_media_jobs_for_tests } from "./media_jobs";
import { eventually } from "../project/test_wait";

// jsdom lays nothing out: each test element gets the box it is given, and the
// point lookup answers the boxes that contain the point, innermost first.
const boxes = new Map<Element, DOMRect>();

function place<T extends HTMLElement>(element: T, left: number, top: number, width: number, height: number): T {
  boxes.set(element, new DOMRect(left, top, width, height));
  element.getBoundingClientRect = () => boxes.get(element)!;
  return element;
}

function element(html: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return holder.firstElementChild as HTMLElement;
}

beforeEach(() => {
  boxes.clear();
  document.body.innerHTML = "";
  document.elementsFromPoint = (x: number, y: number) =>
    [...boxes.entries()]
      .filter(([el, box]) => el.isConnected && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom)
      .map(([el]) => el)
      .reverse();
});

afterEach(() => vi.restoreAllMocks());

/** A preview canvas at (0,0) 800x450 whose view maps 400 px to one unit, a timeline below it with two video rows. */
function layout(viewScale = "400") {
  const preview = place(element(`<div class="preview-canvas" data-view-x="0" data-view-y="0" data-view-scale="${viewScale}"></div>`), 0, 0, 800, 450);
  const timeline = place(element('<section class="timeline"></section>'), 0, 500, 1000, 200);
  const scroll = place(element('<div class="timeline-scroll"></div>'), 0, 500, 1000, 200);
  timeline.append(scroll);
  const rows = ["s-layer0", "s-layer1"].map((id, index) => {
    const row = place(element(`<div class="timeline-layer-row" data-layer-kind="video"></div>`), 0, 540 + index * 48, 1000, 48);
    const lane = place(element(`<div class="clip-lane" data-layer-id="${id}"></div>`), 140, 540 + index * 48, 860, 48);
    row.append(lane);
    scroll.append(row);
    return row;
  });
  const surfaceRow = place(element('<div class="surface-tree-item" data-surface-id="surface-s"></div>'), 900, 0, 100, 30);
  const mediaPanel = place(element('<div class="media-panel"></div>'), 820, 100, 180, 300);
  document.body.append(preview, timeline, surfaceRow, mediaPanel);
  return { preview, timeline, rows };
}

function editing(project: Project, selectSurface = false) {
  const store = create_project_store(create_initial_state());
  store.loadProject(project);
  if (selectSurface) store.setSurfaceSelection(project.surfaces[0]!.id);
  return store;
}

const wide = (id: string): FileMediaItem => video_item(id, { width: 1920, height: 1080, path: `/in/${id}.mp4`, name: `${id}.mp4` });
const square = (id: string): FileMediaItem => video_item(id, { width: 500, height: 500, path: `/in/${id}.mp4`, name: `${id}.mp4` });

describe("drop geometry", () => {
  it.each([
    ["5 px below a row's top edge: a new layer at that row", 553, true, 1],
    ["20 px below it: no boundary", 568, true, null],
    ["20 px below it, any point: the row whose middle lies below", 568, false, 1],
    ["near the last row's bottom edge: the count", 630, true, 3],
  ])("%s", (_name, y, boundaryOnly, expected) => {
    expect(insertion_index_for_rows([{ top: 500, bottom: 548 }, { top: 548, bottom: 596 }, { top: 596, bottom: 636 }], y, boundaryOnly)).toBe(expected);
  });
});

describe("file drops", () => {
  it("three files on the preview make one surface each, the first sized for its aspect and centred at the point", () => {
    layout();
    const store = editing(project_with([sequence_with("s", [[], []])]), true);
    const hit = media_drop_hit_test(200, 100);
    const plan = plan_file_drop(hit, 200, 100, store.getState())!;
    expect(plan).toEqual({ to: "surface", at: { x: 0.5, y: 0.25 } });
    apply_file_drop(plan, [square("a"), wide("b"), wide("c")], store);
    const { project } = store.getState();
    const added = project.surfaces.slice(1);
    expect(added).toHaveLength(3);
    const rect = (q: (typeof added)[0]["outputTransform"]) => ({ x: q.topLeft.x, y: q.topLeft.y, width: q.topRight.x - q.topLeft.x, height: q.bottomLeft.y - q.topLeft.y });
    expect(rect(added[0]!.outputTransform)).toEqual({ x: 0, y: -0.25, width: 1, height: 1 });
  });

  it("a preview whose view scale is 0 ignores them", () => {
    layout("0");
    const store = editing(project_with([sequence_with("s", [[]])]));
    expect(plan_file_drop(media_drop_hit_test(200, 100), 200, 100, store.getState())).toBeNull();
  });

  it("on the timeline they make a surface while none is selected, else a layer or a clip", () => {
    layout();
    const project = project_with([sequence_with("s", [[], []])]);
    const free = editing(project);
    expect(plan_file_drop(media_drop_hit_test(400, 600), 400, 600, free.getState())).toEqual({ to: "surface" });
    const placed = editing(project, true);
    expect(plan_file_drop(media_drop_hit_test(400, 545), 400, 545, placed.getState())).toEqual({ to: "new-layer", time: (400 - 140) / 12, insertionIndex: 0 });
    expect(plan_file_drop(media_drop_hit_test(380, 610), 380, 610, placed.getState())).toEqual({ to: "layer", layerId: "s-layer1", time: 20 });
    expect(plan_file_drop(media_drop_hit_test(900, 200), 900, 200, placed.getState())).toEqual({ to: "library" });
  });
});

describe("dropped files of no media kind", () => {
  afterEach(() => reset_media_jobs_for_tests());

  it("are refused with a message and the others of the drop go on", async () => {
    layout();
    const store = editing(project_with([sequence_with("s", [[], []])]), true);
    const importFiles = vi.fn(async (files: File[]) => files.map((file) => video_item(file.name)));
    const uninstall = install_media_drop_handling({ store, importFiles });
    const drop = (files: File[]) => {
      const event = new Event("drop", { bubbles: true, cancelable: true });
      Object.assign(event, { clientX: 380, clientY: 610, dataTransfer: { files, types: ["Files"], getData: () => "" } });
      document.querySelector(".clip-lane")!.dispatchEvent(event);
      return event;
    };
    expect(drop([new File(["x"], "notes.txt", { type: "text/plain" })]).defaultPrevented).toBe(true);
    expect(importFiles).not.toHaveBeenCalled();
    drop([new File(["x"], "README"), new File(["x"], "clip.mov")]);
    await eventually(() => expect(importFiles).toHaveBeenCalledTimes(1));
    expect(importFiles.mock.calls[0]![0].map((file) => file.name)).toEqual(["clip.mov"]);
    expect(mediaJobsStore.getState().importRefusals.map((refusal) => [refusal.name, refusal.unsupported])).toEqual([
      ["notes.txt", true],
      ["README", true],
    ]);
    uninstall();
  });

  it.each([
    ["the project stays open: they join it", false],
    ["another project is opened meanwhile: they are refused and it stays as it was", true],
  ])("still being analysed when %s", async (_name, reopen) => {
    layout();
    const store = editing(project_with([sequence_with("s", [[], []])]), true);
    let finish: (items: FileMediaItem[]) => void = () => {};
    const importFiles = vi.fn((_files: File[]) => new Promise<FileMediaItem[]>((resolve) => (finish = resolve)));
    const uninstall = install_media_drop_handling({ store, importFiles });
    const event = new Event("drop", { bubbles: true, cancelable: true });
    Object.assign(event, { clientX: 380, clientY: 610, dataTransfer: { files: [new File(["x"], "clip.mov")], types: ["Files"], getData: () => "" } });
    document.querySelector(".clip-lane")!.dispatchEvent(event);
    await eventually(() => expect(importFiles).toHaveBeenCalledTimes(1));
    const other = project_with([sequence_with("o", [[]])]);
    if (reopen) store.loadProject({ ...other, id: "other" });
    const before = store.getState().project;
    finish([wide("clip")]);
    await eventually(() => expect(mediaJobsStore.getState().importsRunning).toBe(0));
    await Promise.resolve();
    uninstall();
    const imported = store.getState().project.mediaItems.some((item) => item.name === "clip.mp4");
    expect(imported).toBe(!reopen);
    if (reopen) {
      expect(store.getState().project).toBe(before);
      expect(mediaJobsStore.getState().importRefusals.map((refusal) => [refusal.name, refusal.projectClosed])).toEqual([["clip.mp4", true]]);
    }
  });

  it("outside the drop areas are taken from the browser and refused with the drop text", () => {
    layout();
    const menuBar = place(element('<header class="app-menu-bar"></header>'), 0, 460, 800, 30);
    document.body.append(menuBar);
    const store = editing(project_with([sequence_with("s", [[], []])]), true);
    const importFiles = vi.fn(async () => []);
    const uninstall = install_media_drop_handling({ store, importFiles });
    const fire = (type: string) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.assign(event, { clientX: 100, clientY: 470, dataTransfer: { files: [new File(["x"], "show.mp4")], types: ["Files"], getData: () => "" } });
      menuBar.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect([fire("dragover"), fire("drop")]).toEqual([true, true]);
    expect(importFiles).not.toHaveBeenCalled();
    expect(mediaJobsStore.getState().importRefusals.map((refusal) => [refusal.name, refusal.outside])).toEqual([["show.mp4", true]]);
    uninstall();
  });

  it("from the desktop, outside the drop areas, are refused with the same text", async () => {
    layout();
    const host = new TestHost();
    const remove_host = install_test_host(host);
    const analyzePaths = vi.fn(async () => []);
    const uninstall = install_media_drop_handling({ store: editing(project_with([sequence_with("s", [[]])]), true), analyzePaths });
    await eventually(() => expect(host.listenerCount("qiro://drag-drop")).toBe(1));
    host.emit("qiro://drag-drop", { type: "drop", paths: ["/media/show.mp4"], position: { x: 100, y: 470 } });
    expect(analyzePaths).not.toHaveBeenCalled();
    expect(mediaJobsStore.getState().importRefusals.map((refusal) => [refusal.name, refusal.path, refusal.outside])).toEqual([
      ["show.mp4", "/media/show.mp4", true],
    ]);
    uninstall();
    remove_host();
  });
});

describe("media card drops", () => {
  it("on a surface row a sequence re-targets the surface and a video does nothing", () => {
    layout();
    const other = sequence_with("other", [[]]);
    const store = editing(project_with([sequence_with("s", [[]]), other], [video_item("v")]));
    const hit = media_drop_hit_test(950, 10);
    const sequenceItem = store.getState().project.mediaItems.find((item) => item.type === "sequence" && item.sequenceId === "other")!;
    expect(plan_media_item_drop(hit, 950, 10, store.getState(), video_item("v"))).toBeNull();
    const plan = plan_media_item_drop(hit, 950, 10, store.getState(), sequenceItem)!;
    apply_media_item_drop(plan, sequenceItem, store);
    expect(store.getState().project.surfaces.find((s) => s.id === "surface-s")!.sourceSequenceId).toBe("other");
    expect(store.getState().project.activeSequenceId).toBe("other");
  });

  it("a pointer drag from a card onto a lane adds the clip there with the viewer's marks, and reports the drop target", () => {
    layout();
    const store = editing(project_with([sequence_with("s", [[video_clip("c", "v", 0, 2)], []])], [video_item("v")]), true);
    const card = place(element('<div class="media-item" data-media-item-id="v"></div>'), 820, 110, 90, 60);
    document.querySelector(".media-panel")!.append(card);
    const events: unknown[] = [];
    document.addEventListener(TIMELINE_DROP_TARGET_EVENT, (event) => events.push((event as CustomEvent).detail));
    const stop = install_media_drop_handling({ store });
    const pointer = (type: string, target: EventTarget, x: number, y: number) =>
      target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId: 1, clientX: x, clientY: y }));
    pointer("pointerdown", card, 830, 120);
    pointer("pointermove", document, 833, 120);
    expect(document.body.classList.contains("media-dragging")).toBe(false);
    pointer("pointermove", document, 380, 610);
    expect(document.body.classList.contains("media-dragging")).toBe(true);
    pointer("pointerup", document, 380, 610);
    stop();
    const layer = store.getState().project.sequences[0]!.videoLayers[1]!;
    expect(layer.clips.map((clip) => [clip.type, clip.start])).toEqual([["video", 20]]);
    expect(events).toEqual([{ active: true, clientX: 380, clientY: 610, mediaItemId: "v" }, { active: false }]);
    expect(document.body.classList.contains("media-dragging")).toBe(false);
  });

  it("a press that moves 3 px and is released drops nothing", () => {
    layout();
    const store = editing(project_with([sequence_with("s", [[]])], [video_item("v")]), true);
    const card = place(element('<div data-media-item-id="v"></div>'), 380, 600, 20, 20);
    document.querySelector(".clip-lane")!.append(card);
    const before = store.getState().project;
    const stop = install_media_drop_handling({ store });
    card.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerId: 2, clientX: 385, clientY: 605 }));
    document.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 2, clientX: 388, clientY: 605 }));
    document.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 2, clientX: 388, clientY: 605 }));
    stop();
    expect(store.getState().project).toBe(before);
  });
});

describe("preset drags", () => {
  function drag(type: string, target: Element, x: number, y: number, data: Record<string, string>) {
    const event = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
    Object.assign(event, { clientX: x, clientY: y });
    Object.defineProperty(event, "dataTransfer", { value: { getData: (t: string) => data[t] ?? "", types: Object.keys(data), files: [], dropEffect: "none" } });
    target.dispatchEvent(event);
    return event;
  }

  it("a particle preset is refused over the timeline and lands on the preview", () => {
    const { preview, rows } = layout();
    const store = editing(project_with([sequence_with("s", [[]])]));
    const stop = install_media_drop_handling({ store });
    const data = { "application/x-qiro-particle-preset": '{"preset":"embers"}' };
    expect(drag("dragover", rows[0]!, 400, 560, data).defaultPrevented).toBe(false);
    drag("drop", rows[0]!, 400, 560, data);
    expect(store.getState().project.surfaces).toHaveLength(1);
    expect(drag("dragover", preview, 400, 200, data).defaultPrevented).toBe(true);
    drag("drop", preview, 400, 200, data);
    stop();
    expect(store.getState().project.surfaces).toHaveLength(2);
    expect(store.getState().project.surfaces[1]!.name).toBe("Particle Surface");
  });

  // The all-surface timeline: one row per surface, its lane named by the surface.
  it.each([
    ["on a surface's row goes into that surface's sequence at the row's time", 560, { b: 1 }],
    ["between the rows becomes a text surface of its own", 660, { b: 0 }],
  ])("a text preset on the all-surface timeline %s, never into another sequence", (_name, y, added) => {
    const { timeline } = layout();
    for (const lane of timeline.querySelectorAll<HTMLElement>(".clip-lane")) lane.dataset.layerId = lane.dataset.layerId === "s-layer0" ? "surface-b" : "surface-a";
    const a = sequence_with("a", [[video_clip("a1", "v", 0, 4), video_clip("a2", "v", 4, 4)]]);
    const b = sequence_with("b", [[video_clip("b1", "v", 0, 3), video_clip("b2", "v", 3, 3)]]);
    const project = project_with([a, b], [video_item("v")]);
    project.surfaces[1]!.timelineOffset = 2;
    const store = editing(project);
    const before = store.getState().project.sequences;
    const stop = install_media_drop_handling({ store });
    drag("drop", timeline, 200, y, { "text/plain": 'qiro-text-preset:{"fontFamily":"Noto Sans"}' });
    stop();
    const { project: after, undoStack } = store.getState();
    const texts = (id: string) => after.sequences.find((sequence) => sequence.id === id)!.videoLayers.flatMap((layer) => layer.clips).filter((clip) => clip.type === "text");
    expect({ a: texts("a").length, b: texts("b").length }).toEqual({ a: 0, ...added });
    for (const sequence of before) {
      const kept = after.sequences.find((candidate) => candidate.id === sequence.id)!;
      expect(kept.videoLayers.flatMap((layer) => layer.clips).filter((clip) => clip.type !== "text")).toEqual(sequence.videoLayers.flatMap((layer) => layer.clips));
    }
    if (added.b > 0) expect(texts("b")[0]).toMatchObject({ fontFamily: "Noto Sans", start: 3 });
    else expect(after.surfaces).toHaveLength(3);
    expect(undoStack).toHaveLength(1);
  });

  it("a text preset onto a lane adds text at the lane time", () => {
    const { rows } = layout();
    const store = editing(project_with([sequence_with("s", [[]])]));
    const stop = install_media_drop_handling({ store });
    drag("drop", rows[0]!, 200, 560, { "text/plain": 'qiro-text-preset:{"fontFamily":"  Noto Sans  "}' });
    stop();
    const clip = store.getState().project.sequences[0]!.videoLayers[0]!.clips[0]!;
    expect(clip).toMatchObject({ type: "text", fontFamily: "Noto Sans", start: 5 });
  });
});

describe("the source viewer's Create Surface", () => {
  it.each([
    ["the marked range", { inPoint: 2, outPoint: 5 }, { sourceIn: 2, duration: 3 }],
    ["the whole video without marks", undefined, { sourceIn: 0, duration: 10 }],
  ])("makes a surface whose clip covers %s", (_name, marks, expected) => {
    projectStore.loadProject(project_with([sequence_with("s", [[]])], [video_item("v", { duration: 10 })], false));
    add_source_item(projectStore.getState().project.mediaItems.find((item) => item.id === "v")!, marks);
    const { project } = projectStore.getState();
    const surface = project.surfaces[0]!;
    const clips = project.sequences.find((sequence) => sequence.id === surface.sourceSequenceId)!.videoLayers.flatMap((layer) => layer.clips);
    expect(clips).toEqual([expect.objectContaining({ mediaItemId: "v", start: 0, ...expected })]);
  });
});
