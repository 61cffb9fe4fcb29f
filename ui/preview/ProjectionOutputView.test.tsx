import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { build_output_bake_signature } from "../bake/bake_signature";
import { bakedFilesStore } from "../bake/baked_files";
import { create_output } from "../project/factories";
import type { Project } from "../project/model";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { ProjectionOutputView } from "./ProjectionOutputView";

function baked_project(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const base = project_with([main], [video_item("m1")]);
  const output = { ...create_output(base), id: "out" };
  const signature = build_output_bake_signature({ ...base, output, renderQuality: "full", sequence: main });
  return { ...base, outputs: [{ ...output, bake: { enabled: true, status: "ready", path: "/b/out.mp4", sequenceId: "main", fps: main.fps, renderQuality: "full", signature } }] };
}

function show(project: Project) {
  const props = {
    currentTime: 0.5,
    isPlaying: false,
    mediaItems: project.mediaItems,
    outputs: project.outputs,
    outputQuality: "full" as const,
    sequence: project.sequences[0]!,
    sequences: project.sequences,
    surfaces: project.surfaces,
    preferBakedOutput: true,
    bakeContext: project,
  };
  return render(<ProjectionOutputView {...props} />);
}

const surface_of = (container: HTMLElement) => container.querySelector(".projection-output-canvas")?.getAttribute("data-render-surface");

afterEach(() => {
  cleanup();
  bakedFilesStore.setState({ files: new Map() });
});

describe("the output view's baked video", () => {
  it("plays a ready bake only while the project still matches it", () => {
    const project = baked_project();
    expect(surface_of(show(project).container)).toBe("projection-baked-video");
    cleanup();
    // Moving a surface on the all-surface timeline changes the picture the bake holds.
    const moved = { ...project, surfaces: project.surfaces.map((surface) => ({ ...surface, timelineOffset: 1 })) };
    expect(surface_of(show(moved).container)).toBe("projection-webview");
  });

  it("falls back to the live render once the baked video fails to load", () => {
    const { container } = show(baked_project());
    act(() => {
      fireEvent.error(container.querySelector("video.projection-output-baked-video")!);
    });
    expect(surface_of(container)).toBe("projection-webview");
  });
});
