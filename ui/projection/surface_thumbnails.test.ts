import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { THUMBNAIL_RENDER_LIMIT_MS } from "../media/sequence_thumbnails";
import { rect_to_quad } from "../project/geometry";
import type { Project } from "../project/model";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import {
  create_surface_thumbnails,
  fit_thumbnail_quad,
  surface_thumbnail_signature,
  type SurfaceThumbnailJob,
  type SurfaceThumbnailStates,
} from "./surface_thumbnails";

function two_surfaces(): Project {
  // "main" shows a clip at its midpoint; "quiet" is empty there
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 20)]], { duration: 20 });
  const quiet = sequence_with("quiet", [[video_clip("b", "m1", 0, 1), video_clip("c", "m1", 19, 1)]], { duration: 20 });
  return project_with([main, quiet], [video_item("m1")]);
}

const edit_clip = (project: Project, duration: number): Project => ({
  ...project,
  sequences: project.sequences.map((sequence) =>
    sequence.id !== "main" ? sequence : { ...sequence, videoLayers: sequence.videoLayers.map((layer) => ({ ...layer, clips: layer.clips.map((clip) => ({ ...clip, duration })) })) },
  ),
});

function harness(render: (job: SurfaceThumbnailJob) => Promise<HTMLCanvasElement>) {
  const published: SurfaceThumbnailStates[] = [];
  const settled: string[] = [];
  const thumbnails = create_surface_thumbnails({
    render,
    onChange: (states) => published.push(states),
    settled: (job) => settled.push(job.surface.id),
    now: () => 1234,
    encode: (canvas) => `jpeg:${canvas.width}x${canvas.height}`,
  });
  return { thumbnails, published, settled, last: () => published.at(-1) ?? {} };
}

const canvas = (width = 192, height = 108) => Object.assign(document.createElement("canvas"), { width, height });

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.classList.remove("timeline-dragging");
});

describe("surface thumbnail jobs", () => {
  it("scans 10 s after a change, not at once; renders one job at a time; an empty midpoint gives the dark picture without a renderer", async () => {
    const render = vi.fn(async () => canvas(10, 10));
    const { thumbnails, published, last } = harness(render);
    thumbnails.update(two_surfaces());
    await vi.advanceTimersByTimeAsync(9999);
    expect(last()).toEqual({});
    await vi.advanceTimersByTimeAsync(1);
    expect(published[0]).toEqual({ "surface-main": { status: "pending", sourceSequenceId: "main" }, "surface-quiet": { status: "pending", sourceSequenceId: "quiet" } });
    expect(render).toHaveBeenCalledTimes(1);
    expect(last()["surface-main"]).toEqual({ dataUrl: "jpeg:10x10", status: "ready", sourceSequenceId: "main", updatedAt: 1234 });
    await vi.advanceTimersByTimeAsync(1);
    expect(last()["surface-quiet"]).toEqual({ dataUrl: "jpeg:192x108", status: "ready", sourceSequenceId: "quiet", updatedAt: 1234 });
    expect(render).toHaveBeenCalledTimes(1);
  });

  it("an edit inside a source re-renders that surface only, 10 s later, and at 30 s only if it changed again", async () => {
    const render = vi.fn(async (_job: SurfaceThumbnailJob) => canvas());
    const { thumbnails } = harness(render);
    let project = two_surfaces();
    thumbnails.update(project);
    await vi.advanceTimersByTimeAsync(30000);
    expect(render).toHaveBeenCalledTimes(1);
    project = edit_clip(project, 15);
    thumbnails.update(project);
    await vi.advanceTimersByTimeAsync(10000);
    expect(render).toHaveBeenCalledTimes(2);
    expect(render.mock.calls[1]![0].surface.id).toBe("surface-main");
    await vi.advanceTimersByTimeAsync(20000);
    expect(render).toHaveBeenCalledTimes(2);
    // a change cancels the pending scans and sets two new ones
    thumbnails.update(edit_clip(project, 12));
    await vi.advanceTimersByTimeAsync(5000);
    thumbnails.update(edit_clip(project, 11));
    await vi.advanceTimersByTimeAsync(9999);
    expect(render).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(render).toHaveBeenCalledTimes(3);
  });

  it("a ready thumbnail stays shown while it is re-rendered", async () => {
    let finish: (canvas: HTMLCanvasElement) => void = () => {};
    const { thumbnails, last } = harness(() => new Promise((resolve) => (finish = resolve)));
    thumbnails.update(two_surfaces());
    await vi.advanceTimersByTimeAsync(10000);
    finish(canvas());
    await vi.advanceTimersByTimeAsync(0);
    thumbnails.update(edit_clip(two_surfaces(), 15));
    await vi.advanceTimersByTimeAsync(10000);
    expect(last()["surface-main"]).toMatchObject({ status: "ready", dataUrl: "jpeg:192x108" });
  });

  it("skips scans while the timeline is dragged", async () => {
    const render = vi.fn(async () => canvas());
    const { thumbnails, published } = harness(render);
    thumbnails.update(two_surfaces());
    document.body.classList.add("timeline-dragging");
    await vi.advanceTimersByTimeAsync(10000);
    expect(published).toEqual([]);
    document.body.classList.remove("timeline-dragging");
    await vi.advanceTimersByTimeAsync(20000);
    expect(render).toHaveBeenCalledTimes(1);
  });

  it("a failed capture, or a render that never delivers, is marked failed and the next job still runs", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const project = two_surfaces();
    const surfaces = [...project.surfaces, { ...project.surfaces[0]!, id: "surface-third" }];
    const { thumbnails, last, settled } = harness((job) => (job.surface.id === "surface-main" ? new Promise(() => {}) : Promise.reject(new Error("lost context"))));
    thumbnails.update({ ...project, surfaces });
    await vi.advanceTimersByTimeAsync(10000 + THUMBNAIL_RENDER_LIMIT_MS);
    expect(last()["surface-main"]).toMatchObject({ status: "failed", updatedAt: 1234 });
    await vi.advanceTimersByTimeAsync(1);
    expect(last()["surface-quiet"]).toMatchObject({ status: "ready" });
    expect(last()["surface-third"]).toMatchObject({ status: "failed" });
    expect(warn).toHaveBeenCalledWith("Failed to capture surface thumbnail:", expect.any(Error));
    // each renderer is let go, the stuck one too
    expect(settled).toEqual(["surface-main", "surface-quiet", "surface-third"]);
    warn.mockRestore();
  });
});

describe("thumbnail geometry and signature", () => {
  it("fits the shape into the inset box, keeping its proportions", () => {
    const fitted = fit_thumbnail_quad(rect_to_quad({ x: 2, y: 1, width: 4, height: 1 }));
    // scale = min(178 / 4, 94 / 1) = 44.5: 178 x 44.5, centred
    expect(fitted.topLeft).toEqual({ x: 7, y: 31.75 });
    expect(fitted.bottomRight).toEqual({ x: 185, y: 76.25 });
    const tall = fit_thumbnail_quad(rect_to_quad({ x: 0, y: 0, width: 1, height: 2 }));
    expect([tall.topLeft.y, tall.bottomLeft.y, tall.bottomRight.x - tall.topLeft.x]).toEqual([7, 101, 47]);
  });

  it("says missing-source without a sequence, and changes with what the surface shows", () => {
    const project = two_surfaces();
    const surface = project.surfaces[0]!;
    expect(surface_thumbnail_signature({ ...project, sequences: [] }, surface)).toBe("surface-main:missing-source");
    const before = surface_thumbnail_signature(project, surface);
    expect(surface_thumbnail_signature(edit_clip(project, 5), surface)).not.toBe(before);
    expect(surface_thumbnail_signature({ ...project, mediaItems: project.mediaItems.map((item) => ({ ...item, objectUrl: "blob:new" })) }, surface)).not.toBe(before);
    // what another sequence shows does not count
    expect(surface_thumbnail_signature(edit_clip(project, 5), project.surfaces[1]!)).toBe(surface_thumbnail_signature(project, project.surfaces[1]!));
  });
});
