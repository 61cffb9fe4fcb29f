import { describe, expect, it } from "vitest";
import { rect_to_quad } from "./geometry";
import { create_default_project, create_output } from "./factories";
import { loadProject } from "./history";
import type { FileMediaItem, Project } from "./model";
import {
  hydrate_loaded_project,
  hydrate_projection_snapshot,
  NOT_JSON_ERROR,
  parse_project_document,
  project_document_text,
  proxy_media_snapshot,
  serialize_project_document,
  UNSUPPORTED_SCHEMA_ERROR,
  type ProjectFileHost,
} from "./project_file";
import { create_initial_state } from "./state";
import { create_text_clip } from "./text_clips";
import { image_clip, project_with, sequence_clip, sequence_with, video_clip, video_item } from "./test_fixtures";

function host(existing: string[] = []): ProjectFileHost {
  return {
    runtimeAvailable: true,
    mediaPathExists: async (path) => {
      if (path === "/broken") throw new Error("no");
      return existing.includes(path);
    },
    assetUrlOfPath: (path) => `asset://localhost${path}`,
  };
}

async function reload(project: Project, h = host(["/media/m.mp4", "/media/hap.mov"])): Promise<Project> {
  const parsed = parse_project_document(project_document_text(project));
  if (!parsed.ok) throw new Error(parsed.error);
  return loadProject(create_initial_state(), await hydrate_loaded_project(parsed.document, h)).project;
}

function every_kind(): Project {
  const inner = sequence_with("inner", [[create_text_clip(sequence_with("x", [[]]), 1)]], { inPoint: 0.5, outPoint: 4 });
  const outer = sequence_with("outer", [[video_clip("v", "m", 0, 4, { fadeIn: 1, linkId: "L" }), image_clip("i", "img", 4, 2)], [sequence_clip("n", inner, 1, 3.5)]]);
  const base = create_default_project("Every Kind");
  const project = project_with([outer, inner, ...base.sequences], [
    video_item("m", { hasAlpha: false, alphaMode: "none", fps: 29.97, bitDepth: 8 }),
    { ...video_item("img"), type: "image", name: "img.png", path: "/media/img.png", duration: undefined },
  ]);
  const audio = { id: "au", type: "audio" as const, name: "au", start: 0, duration: 2, sourceIn: 0, selected: false, mediaItemId: "m", volume: 0.5, muted: true };
  return {
    ...project,
    sequences: project.sequences.map((s) => (s.id === "outer" ? { ...s, audioLayers: [{ id: "al", name: "Audio Layer 1", enabled: true, locked: false, clips: [audio] }] } : s)),
    surfaces: [...project.surfaces, { ...project.surfaces[0]!, id: "offset", timelineOffset: 2.5, outputTransform: rect_to_quad({ x: 1, y: 0, width: 1, height: 1 }) }],
    outputs: [...project.outputs, { ...create_output(project, "0:0:1920x1080"), bake: { enabled: true, status: "ready", path: "/b.mp4", progress: 1 } }],
    allSurfaceInPoint: 1,
    allSurfaceOutPoint: 9,
  };
}

describe("save and load", () => {
  it("round-trips every record kind and saves byte for byte the same a second time", async () => {
    const project = loadProject(create_initial_state(), every_kind()).project;
    const first = project_document_text(project);
    expect(first.startsWith('{\n  "schemaVersion": 1,\n  "project": {\n    "id"')).toBe(true);
    const loaded = await reload(project);
    expect(project_document_text(loaded)).toBe(first);
    expect(loaded.sequences).toEqual(project.sequences);
    expect(loaded.outputs).toEqual(project.outputs);
    expect(loaded.mediaItems.find((i) => i.id === "m")).toMatchObject({ objectUrl: "asset://localhost/media/m.mp4", missing: false });
    expect(loaded.mediaItems.find((i) => i.id === "img")).toMatchObject({ missing: true });
    expect("objectUrl" in loaded.mediaItems.find((i) => i.id === "img")!).toBe(false);
  });

  it("leaves runtime fields and absent values out of the file", () => {
    const project = project_with([], [video_item("m", { proxyStatus: "ready", proxy720Path: "/p.mp4", objectUrl: "blob:x" })]);
    const written = JSON.parse(project_document_text(project)).project.mediaItems as Record<string, unknown>[];
    expect(Object.keys(written[0]!)).toEqual(["id", "type", "name", "path", "nativeOptimizedKind", "duration", "width", "height", "fps", "hasVideo", "hasAudio"]);
    expect(project_document_text(project)).not.toMatch(/proxy|objectUrl|missing|allSurfaceInPoint/);
  });

  it.each([
    ["a finished program-made HAP version", { nativeOptimizedKind: "hap", nativeOptimizedStatus: "available", nativeOptimizedPath: "/cache/m.mov", runtimePlaybackMode: "native-optimized" }, "none", "webview-original"],
    ["a pending HAP conversion", { nativeOptimizedKind: "hap", nativeOptimizedStatus: "pending", runtimePlaybackMode: "webview-original" }, "none", "webview-original"],
    ["a failed HAP conversion", { nativeOptimizedKind: "hap-alpha", nativeOptimizedStatus: "failed", hasAlpha: true }, "none", undefined],
    ["a source that is itself HAP Alpha", { nativeOptimizedKind: "hap-alpha", nativeOptimizedStatus: "available", runtimePlaybackMode: "native-optimized", hasAlpha: true }, "hap-alpha", "native-optimized"],
  ] as const)("writes %s", async (_name, fields, kind, mode) => {
    const project = project_with([], [video_item("m", fields as Partial<FileMediaItem>)]);
    const written = (serialize_project_document(project).project.mediaItems as Record<string, unknown>[])[0]!;
    expect([written.nativeOptimizedKind, written.runtimePlaybackMode]).toEqual([kind, mode]);
    const loaded = (await reload(project)).mediaItems[0] as FileMediaItem;
    expect(loaded.nativeOptimizedPath).toBeUndefined();
    expect(loaded.nativeOptimizedStatus).toBe(kind === "none" ? "none" : "available");
  });

  it.each([
    [{ height: 1080, hasAlpha: false }, ["pending", "none", "pending", "none"]],
    [{ height: 240, hasAlpha: false }, ["none", "none", "none", "none"]],
  ])("restarts proxy statuses of %o", async (fields, expected) => {
    const loaded = (await reload(project_with([], [video_item("m", { ...fields, proxyStatus: "ready" })]))).mediaItems[0] as FileMediaItem;
    expect([loaded.proxyStatus, loaded.alphaProxyStatus, loaded.editorProxyStatus, loaded.editorAlphaProxyStatus]).toEqual(expected);
  });

  it("counts a failed existence check as missing and marks every file missing in a plain browser", async () => {
    const broken = await reload(project_with([], [video_item("m", { path: "/broken" })]));
    expect(broken.mediaItems[0]).toMatchObject({ missing: true });
    expect("objectUrl" in broken.mediaItems[0]!).toBe(false);
    const browser = await reload(project_with([], [video_item("m")]), { ...host(["/media/m.mp4"]), runtimeAvailable: false });
    expect(browser.mediaItems[0]).toMatchObject({ missing: true });
  });
});

describe("reading hostile files", () => {
  const valid = () => JSON.parse(project_document_text(create_default_project()));

  it.each([
    ["not JSON", "{ nope", NOT_JSON_ERROR],
    ["empty", "", NOT_JSON_ERROR],
    ["schemaVersion 2", JSON.stringify({ ...valid(), schemaVersion: 2 }), UNSUPPORTED_SCHEMA_ERROR],
    ["no project", JSON.stringify({ schemaVersion: 1 }), UNSUPPORTED_SCHEMA_ERROR],
    ["missing arrays", JSON.stringify({ schemaVersion: 1, project: { id: "p", name: "P" } }), UNSUPPORTED_SCHEMA_ERROR],
    ["a sequence without audioLayers", JSON.stringify({ ...valid(), project: { ...valid().project, sequences: [{ ...valid().project.sequences[0], audioLayers: undefined }] } }), UNSUPPORTED_SCHEMA_ERROR],
    ["an array", "[1, 2]", UNSUPPORTED_SCHEMA_ERROR],
    ["null", "null", UNSUPPORTED_SCHEMA_ERROR],
  ])("refuses %s", (_name, text, error) => {
    expect(parse_project_document(text)).toEqual({ ok: false, error });
  });

  it("accepts a byte-order mark and keys it does not know", () => {
    const text = "\uFEFF" + JSON.stringify({ ...valid(), extra: [1], project: { ...valid().project, future: { x: 1 } } });
    expect(parse_project_document(text).ok).toBe(true);
  });

  it("loads a document without surfaces or outputs with no surfaces and one default output, and falls back to the first sequence", async () => {
    const doc = valid();
    delete doc.project.surfaces;
    delete doc.project.outputs;
    doc.project.activeSequenceId = "gone";
    const parsed = parse_project_document(JSON.stringify(doc));
    if (!parsed.ok) throw new Error(parsed.error);
    const project = loadProject(create_initial_state(), await hydrate_loaded_project(parsed.document, host())).project;
    expect(project.surfaces).toEqual([]);
    expect(project.outputs).toHaveLength(1);
    expect(project.activeSequenceId).toBe(doc.project.sequences[0].id);
  });
});

describe("output window snapshots", () => {
  it("restores the proxies that exist from the editor's proxy list", async () => {
    const item = video_item("m", { proxyStatus: "ready", proxy720Path: "/p720.mp4", proxy360Path: "/p360.mp4" });
    const project = project_with([], [item]);
    const message = { projectSnapshot: serialize_project_document(project), proxyMediaItems: [...proxy_media_snapshot(project.mediaItems), { mediaItemId: 5 }] };
    const hydrated = await hydrate_projection_snapshot(message, host(["/media/m.mp4", "/p360.mp4"]));
    expect(hydrated.mediaItems[0]).toMatchObject({ proxyStatus: "ready", proxy360Path: "/p360.mp4", proxy360ObjectUrl: "asset://localhost/p360.mp4" });
    expect((hydrated.mediaItems[0] as FileMediaItem).proxy720Path).toBeUndefined();
  });
});
