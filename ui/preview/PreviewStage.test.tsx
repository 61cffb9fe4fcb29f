import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { build_output_bake_signature } from "../bake/bake_signature";
import { bakedFilesStore } from "../bake/baked_files";
import type { ActiveVisualClip } from "../project/active_clips";
import { create_output } from "../project/factories";
import type { Project } from "../project/model";
import type { Selection } from "../project/selection";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../shell/i18n/I18nProvider";

// The renderers need WebGL; what the stage hands them is the question here.
let drawn: readonly ActiveVisualClip[] | null = null;
vi.mock("./PreviewLayerRenderer", () => ({
  PreviewLayerRenderer: (props: { activeVisualClips: readonly ActiveVisualClip[] }) => {
    drawn = props.activeVisualClips;
    return null;
  },
}));
vi.mock("./SurfaceProjectionPreview", () => ({ SurfaceProjectionPreview: () => null }));
const { PreviewStage } = await import("./PreviewStage");

function baked_project(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const base = project_with([main], [video_item("m1")]);
  const output = { ...create_output(base), id: "out" };
  const signature = build_output_bake_signature({ ...base, output, renderQuality: "full", sequence: main });
  const bake = { enabled: true, status: "ready" as const, path: "/b/out.mp4", sequenceId: "main", fps: main.fps, renderQuality: "full" as const, signature, width: 1280, height: 720 };
  return { ...base, outputs: [{ ...output, bake }] };
}

function stage(project: Project, selection: Selection) {
  drawn = null;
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
        outputRenderQuality="full"
        bakeContext={project}
      />
    </I18nProvider>,
  );
  return drawn!.map((active) => active.clip.id);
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
