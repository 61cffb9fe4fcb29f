import { afterEach, describe, expect, it } from "vitest";
import { rect_to_quad } from "../project/geometry";
import { create_output } from "../project/factories";
import { loadProject } from "../project/history";
import type { Output, OutputBake, Project, Sequence } from "../project/model";
import { hydrate_loaded_project, parse_project_document, project_document_text } from "../project/project_file";
import { create_initial_state } from "../project/state";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { TestHost, install_test_host } from "../host/test_host";
import { translator } from "../i18n/translate";
import { baked_file_exists, bakedFilesStore, check_baked_file, recheck_baked_files, report_baked_file_missing } from "./baked_files";
import { bake_is_stale, bake_status_label, baked_output_fallback_label, output_blend_label, resolve_baked_output } from "./baked_output";
import { build_output_bake_signature } from "./bake_signature";

function baked_project(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2), video_clip("b", "m2", 2, 2)]]);
  const project = project_with([main], [video_item("m1"), video_item("m2")]);
  const output: Output = { ...create_output(project), id: "out1" };
  return { ...project, outputs: [output] };
}

function main_of(project: Project): Sequence {
  return project.sequences.find((sequence) => sequence.id === "main")!;
}

// The ready record a finished bake of the project's first output writes.
function with_ready_bake(project: Project, bake: Partial<OutputBake> = {}): Project {
  const output = project.outputs[0]!;
  const sequence = main_of(project);
  const signature = build_output_bake_signature({ ...project, output, renderQuality: "full", sequence, renderEngine: bake.renderEngine ?? "webview" });
  const record: OutputBake = {
    enabled: true, status: "ready", phase: "ready", path: "/bakes/out1/output.mp4", fps: sequence.fps, sequenceId: sequence.id,
    renderQuality: "full", renderEngine: "webview", signature, ...bake,
  };
  return { ...project, outputs: [{ ...output, bake: record }] };
}

function reason(project: Project, options: { sequence?: Sequence; quality?: "full" | "720p"; context?: boolean; exists?: boolean } = {}) {
  return resolve_baked_output(
    project.outputs[0],
    options.sequence ?? main_of(project),
    options.quality ?? "full",
    options.context === false ? undefined : project,
    options.exists === undefined ? {} : { fileExists: () => options.exists! },
  ).reason;
}

const edit_sequence = (project: Project, edit: (sequence: Sequence) => Sequence): Project => ({
  ...project,
  sequences: project.sequences.map((sequence) => (sequence.id === "main" ? edit(sequence) : sequence)),
});

describe("resolve_baked_output", () => {
  const ready = with_ready_bake(baked_project());

  it.each<[string, () => ReturnType<typeof reason>, string]>([
    ["a fresh bake", () => reason(ready), "ready"],
    ["no output", () => resolve_baked_output(undefined, main_of(ready), "full").reason, "no-output"],
    ["a pending bake", () => reason(with_ready_bake(baked_project(), { status: "pending" })), "not-ready"],
    ["no path", () => reason(with_ready_bake(baked_project(), { path: undefined })), "missing-path"],
    ["the file is gone", () => reason(ready, { exists: false }), "missing-file"],
    ["a native bake without the project", () => reason(with_ready_bake(baked_project(), { renderEngine: "native" }), { context: false }), "render-engine-mismatch"],
    ["a native bake with the project", () => reason(with_ready_bake(baked_project(), { renderEngine: "native" })), "ready"],
    ["another sequence", () => reason(ready, { sequence: { ...main_of(ready), id: "other" } }), "sequence-mismatch"],
    ["30.0005 fps", () => reason(ready, { sequence: { ...main_of(ready), fps: 30.0005 } }), "ready"],
    ["30.01 fps", () => reason(ready, { sequence: { ...main_of(ready), fps: 30.01 } }), "fps-mismatch"],
    ["another quality", () => reason(ready, { quality: "720p" }), "quality-mismatch"],
    ["a record from before signatures", () => reason(with_ready_bake(baked_project(), { signature: undefined })), "missing-signature"],
    ["no signature and no project", () => reason(with_ready_bake(baked_project(), { signature: undefined }), { context: false }), "ready"],
  ])("%s", (_, run, expected) => {
    expect(run()).toBe(expected);
  });

  it("a sequence mismatch is answered before the signature is compared", () => {
    const edited = { ...ready, mediaItems: [...ready.mediaItems, video_item("unrelated")] };
    expect(reason(edited, { sequence: { ...main_of(edited), id: "other" } })).toBe("sequence-mismatch");
  });
});

describe("the signature", () => {
  const ready = with_ready_bake(baked_project());
  const surface = (project: Project, patch: object): Project => ({ ...project, surfaces: project.surfaces.map((s) => ({ ...s, ...patch })) });

  it.each<[string, (project: Project) => Project]>([
    ["an unrelated import", (p) => ({ ...p, mediaItems: [...p.mediaItems, video_item("unrelated")] })],
    ["a moved clip", (p) => edit_sequence(p, (s) => ({ ...s, videoLayers: s.videoLayers.map((l) => ({ ...l, clips: l.clips.map((c) => ({ ...c, start: c.start + 0.5 })) })) }))],
    ["a clip's transform", (p) => edit_sequence(p, (s) => ({ ...s, videoLayers: s.videoLayers.map((l) => ({ ...l, clips: l.clips.map((c) => ({ ...c, transform: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }) })) })) }))],
    ["a surface's blend", (p) => surface(p, { blend: { ...p.surfaces[0]!.blend, enabled: true } })],
    ["a surface's all-surface offset", (p) => surface(p, { timelineOffset: 1.5 })],
    ["the all-surface in point", (p) => ({ ...p, allSurfaceInPoint: 1 })],
    ["the all-surface out point", (p) => ({ ...p, allSurfaceOutPoint: 3 })],
    ["the output's geometry", (p) => ({ ...p, outputs: p.outputs.map((o) => ({ ...o, aspectRatio: 2 })) })],
    ["a media file going missing", (p) => ({ ...p, mediaItems: p.mediaItems.map((m) => (m.id === "m1" ? { ...m, missing: true } : m)) })],
  ])("goes stale after %s", (_, edit) => {
    expect(reason(edit(ready))).toBe("signature-mismatch");
    expect(bake_is_stale(edit(ready), edit(ready).outputs[0]!)).toBe(true);
  });

  it.each<[string, (project: Project) => Project]>([
    ["a clip's volume", (p) => edit_sequence(p, (s) => ({ ...s, videoLayers: s.videoLayers.map((l) => ({ ...l, clips: l.clips.map((c) => ({ ...c, volume: 0.2 })) })) }))],
    ["an audio layer", (p) => edit_sequence(p, (s) => ({ ...s, audioLayers: [{ id: "al", name: "Audio", enabled: false, locked: false, clips: [] }] }))],
    ["the output's name", (p) => ({ ...p, outputs: p.outputs.map((o) => ({ ...o, name: "Left wall" })) })],
    ["another output", (p) => ({ ...p, outputs: [...p.outputs, { ...create_output(p), id: "out2" }] })],
    ["a HAP version found for a source", (p) => ({ ...p, mediaItems: p.mediaItems.map((m) => (m.type === "video" ? { ...m, nativeOptimizedPath: "/hap/m.mov", nativeOptimizedStatus: "available" as const, nativeOptimizedKind: "hap" as const } : m)) })],
    ["proxies and playback addresses", (p) => ({ ...p, mediaItems: p.mediaItems.map((m) => (m.type === "video" ? { ...m, proxyStatus: "ready" as const, proxy720Path: "/p.mp4", objectUrl: "blob:x" } : m)) })],
    ["the key order of nested records", (p) => surface(p, { sourceUv: Object.fromEntries(Object.entries(p.surfaces[0]!.sourceUv).reverse()), blend: Object.fromEntries(Object.entries(p.surfaces[0]!.blend).reverse()) })],
  ])("stays ready after %s", (_, edit) => {
    expect(reason(edit(ready))).toBe("ready");
  });

  it("survives saving and reopening the project", async () => {
    // The store holds a normalised project; the bake is recorded from it.
    // The HAP versions a job found are not saved: reopening forgets them.
    const withHap = (p: Project): Project => ({ ...p, mediaItems: p.mediaItems.map((m) => (m.type === "video" ? { ...m, nativeOptimizedPath: `/hap/${m.id}.mov`, nativeOptimizedStatus: "available" as const, nativeOptimizedKind: "hap" as const } : m)) });
    const project = with_ready_bake(loadProject(create_initial_state(), withHap(surface(baked_project(), { timelineOffset: 0.5 }))).project, { renderEngine: "native" });
    const parsed = parse_project_document(project_document_text(project));
    if (!parsed.ok) throw new Error(parsed.error);
    const host = { runtimeAvailable: true, mediaPathExists: async () => true, assetUrlOfPath: (path: string) => `asset://${path}` };
    const reopened = loadProject(create_initial_state(), await hydrate_loaded_project(parsed.document, host)).project;
    expect(reason(reopened)).toBe("ready");
  });
});

describe("baked file presence", () => {
  let restore = () => {};
  afterEach(() => {
    restore();
    bakedFilesStore.setState({ files: new Map() });
  });

  it("a cleared bake cache makes the output fall back, and a new bake brings it back", async () => {
    const files = new Set(["/bakes/out1/output.mp4"]);
    const host = new TestHost().on("media_path_exists", (args) => files.has((args as { path: string }).path));
    restore = install_test_host(host);
    const ready = with_ready_bake(baked_project());
    const check = () => reason(ready, { exists: baked_file_exists("/bakes/out1/output.mp4") });

    await check_baked_file("/bakes/out1/output.mp4");
    expect(check()).toBe("ready");
    files.clear();
    await recheck_baked_files();
    expect(check()).toBe("missing-file");
    files.add("/bakes/out1/output.mp4");
    await recheck_baked_files();
    expect(check()).toBe("ready");
  });

  it("a video that fails to load marks its file missing", () => {
    report_baked_file_missing("/x.mp4");
    expect(baked_file_exists("/x.mp4")).toBe(false);
    expect(baked_file_exists("/never-asked.mp4")).toBe(true);
  });
});

describe("labels", () => {
  const record = (bake: Partial<OutputBake>): OutputBake => ({ enabled: true, status: "pending", ...bake });

  it.each<[Partial<OutputBake>, string, string]>([
    [{ phase: "rendering", frameIndex: 12, frameCount: 90 }, "render 12/90", "렌더 12/90"],
    [{ phase: "encoding", frameIndex: 45, frameCount: 90 }, "encode 50% (45/90)", "인코딩 50% (45/90)"],
    [{ phase: "encoding", frameIndex: 200, frameCount: 90 }, "encode 100% (90/90)", "인코딩 100% (90/90)"],
    [{ phase: "encoding", frameCount: 3 }, "encode 0% (0/3)", "인코딩 0% (0/3)"],
    [{ phase: "queued" }, "queued", "대기 중"],
    [{ status: "ready" }, "ready", "준비됨"],
    [{ status: "failed", error: "boom" }, "failed", "실패"],
    [{ status: "cancelled" }, "cancelled", "취소됨"],
    [{ phase: "rendering" }, "pending", "pending"],
  ])("%o", (bake, english, korean) => {
    expect(bake_status_label(record(bake))).toBe(english);
    expect(bake_status_label(record(bake), translator("ko"))).toBe(korean);
  });

  it("the selection details say why a bake is not played", () => {
    const ready = with_ready_bake(baked_project());
    const output = ready.outputs[0]!;
    expect(baked_output_fallback_label(ready, output, main_of(ready))).toBe("ready: baked video");
    expect(baked_output_fallback_label(ready, { ...output, renderQuality: "720p" }, main_of(ready))).toBe("fallback: quality-mismatch");
    expect(baked_output_fallback_label(ready, output, null)).toBe("fallback: no active sequence");
    expect(output_blend_label({ ...output, bake: { ...output.bake, outputBlendMode: "baked" } })).toBe("output blend baked");
    expect(output_blend_label(output)).toBe("output blend unknown");
    expect(output_blend_label({ ...output, bake: { enabled: false, status: "none" } })).toBe("");
  });
});
