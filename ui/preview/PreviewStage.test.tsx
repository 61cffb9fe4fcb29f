import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { build_output_bake_signature } from "../bake_rules/bake_signature";
import { bakedFilesStore } from "../bake_rules/baked_files";
import type { ActiveVisualClip } from "../project/active_clips";
import { create_output, create_surface } from "../project/factories";
import type { PreviewStageProps } from "./PreviewStage";
import type { Project } from "../project/model";
import type { Selection } from "../project/selection";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../i18n/I18nProvider";
import type { Quad } from "../project/geometry";

// The renderers need WebGL; what the stage hands them is the question here.
let drawn: readonly ActiveVisualClip[] | null = null;
let renderers: { maxRenderFps?: number; projectionOutputTargets?: unknown }[] = [];
vi.mock("./PreviewLayerRenderer", () => ({
  PreviewLayerRenderer: (props: { activeVisualClips: readonly ActiveVisualClip[]; maxRenderFps?: number }) => {
    drawn = props.activeVisualClips;
    renderers.push(props);
    return null;
  },
}));
const { PreviewStage } = await import("./PreviewStage");

function baked_project(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const base = project_with([main], [video_item("m1")]);
  const output = { ...create_output(base), id: "out" };
  const signature = build_output_bake_signature({ ...base, output, renderQuality: "full", sequence: main });
  const bake = { enabled: true, status: "ready" as const, path: "/b/out.mp4", sequenceId: "main", fps: main.fps, renderQuality: "full" as const, signature, width: 1280, height: 720 };
  return { ...base, outputs: [{ ...output, bake }] };
}

function stage(project: Project, selection: Selection, extra: Partial<PreviewStageProps> = {}) {
  drawn = null;
  renderers = [];
  render(
    <I18nProvider>
      <PreviewStage
        activeSequence={project.sequences[0]!}
        currentTime={0.5}
        isPlaying={false}
        mediaItems={project.mediaItems}
        sequences={project.sequences}
        surfaces={project.surfaces}
        outputs={project.outputs}
        selection={selection}
        previewQuality="full"
        bakeContext={project}
        {...extra}
      />
    </I18nProvider>,
  );
  return (drawn as readonly ActiveVisualClip[] | null)?.map((active) => active.clip.id) ?? [];
}

afterEach(() => {
  cleanup();
  bakedFilesStore.setState({ files: new Map() });
});

describe("the stage with a selected output", () => {
  const project = baked_project();
  it.each([
    ["a selected output with a ready bake shows its baked video", project, { type: "output", id: "out" }, ["baked-output-out"]],
    ["the project as it is otherwise", project, { type: "none", id: "" }, ["a"]],
    ["a disabled output", { ...project, outputs: project.outputs.map((output) => ({ ...output, enabled: false })) }, { type: "output", id: "out" }, ["a"]],
    ["a bake the project no longer matches", { ...project, surfaces: project.surfaces.map((surface) => ({ ...surface, timelineOffset: 1 })) }, { type: "output", id: "out" }, ["a"]],
  ] as [string, Project, Selection, string[]][])("%s", (_name, shown, selection, clips) => {
    expect(stage(shown, selection)).toEqual(clips);
  });

  it("draws the baked video as one muted clip at the output's rectangle, at the displayed time", () => {
    stage(project, { type: "output", id: "out" });
    const [baked] = drawn!;
    expect(baked).toMatchObject({
      clipTime: 0.5,
      transform: project.outputs[0]!.transform,
      clip: { name: "Baked Output Video", start: 0, duration: project.sequences[0]!.duration, volume: 0, muted: true },
      mediaItem: { id: "baked-media-out", name: "Baked Video", path: "/b/out.mp4", width: 1280, height: 720, hasAudio: false, proxyStatus: "ready" },
      layer: { id: "baked-layer", name: "Baked Layer" },
    });
  });
});

describe("what the stage hands its renderers", () => {
  const none: Selection = { type: "project", id: "" };
  const project = project_with([sequence_with("main", [[video_clip("a", "m1", 0, 2)]], { fps: 25 })], [video_item("m1")]);

  // With render plans each plan's sequence renderer draws; without, one layer renderer.
  it.each([
    ["the plain sequence", false, 15, 15],
    ["the plain sequence without a cap", false, undefined, undefined],
    ["the projected surfaces", true, 15, 15],
    ["the projected surfaces without a cap", true, undefined, 25],
  ])("caps %s as the stage is capped", (_name, projecting, cap, wanted) => {
    stage(project, none, { renderSurfaceProjections: projecting, maxRenderFps: cap });
    // Every render of the one renderer, as the stage settles its size.
    const handed = new Set(renderers.map((props) => JSON.stringify([props.projectionOutputTargets !== undefined, props.maxRenderFps])));
    expect([...handed]).toEqual([JSON.stringify([projecting, wanted])]);
  });

  it("names the native engine's HAP sources in its overlay while the engine is on", () => {
    const hap = project_with([sequence_with("main", [[video_clip("a", "m1", 0, 2)]])], [video_item("m1", { runtimePlaybackMode: "native-optimized", nativeOptimizedKind: "hap-q" })]);
    for (const [nativeEngine, text] of [[true, "Native HAP Q"], [false, "Original video"]] as const) {
      stage(hap, none, { nativeEngine });
      fireEvent.click(screen.getByRole("button", { name: "Show output view details" }));
      expect(document.querySelector(".preview-overlay-source")?.textContent).toBe(text);
      cleanup();
    }
  });

  it("puts the alpha proxy spinner at the surface's centroid, not its box centre", () => {
    const alpha = video_item("m1", { hasAlpha: true, alphaProxyStatus: "pending" });
    const base = project_with([sequence_with("main", [[video_clip("a", "m1", 0, 2)]])], [alpha], false);
    // A kite: its box centre is (1, 1), the mean of its corners (1, 0.75).
    const kite: Quad = { topLeft: { x: 1, y: 0 }, topRight: { x: 2, y: 1 }, bottomRight: { x: 1, y: 2 }, bottomLeft: { x: 0, y: 0 } };
    const surface = { ...create_surface(base, undefined, "main"), id: "kite", outputTransform: kite };
    stage({ ...base, surfaces: [surface] }, none, { renderSurfaceProjections: true });
    const canvas = document.querySelector<HTMLElement>(".preview-canvas")!;
    const view = { x: Number(canvas.dataset.viewX), y: Number(canvas.dataset.viewY), scale: Number(canvas.dataset.viewScale) };
    const spinner = document.querySelector<HTMLElement>(".surface-proxy-loading")!;
    expect([parseFloat(spinner.style.left), parseFloat(spinner.style.top)]).toEqual([1 * view.scale + view.x, 0.75 * view.scale + view.y]);
  });

  it("speaks the user's language on its overlay button and the alpha proxy spinner", () => {
    localStorage.setItem("qiro.locale", "ko");
    localStorage.setItem("qiro.locale.preference", "1");
    const alpha = video_item("m1", { hasAlpha: true, alphaProxyStatus: "pending" });
    const base = project_with([sequence_with("main", [[video_clip("a", "m1", 0, 2)]])], [alpha], false);
    stage({ ...base, surfaces: [{ ...create_surface(base, undefined, "main"), id: "s" }] }, none, { renderSurfaceProjections: true });
    localStorage.clear();
    expect(document.querySelector(".surface-proxy-loading")?.textContent).toBe("알파 프록시 생성 중...");
    fireEvent.click(screen.getByRole("button", { name: "출력 보기 세부 정보 표시" }));
    expect(screen.getByRole("button", { name: "출력 보기 세부 정보 숨기기" })).toBeTruthy();
  });
});
