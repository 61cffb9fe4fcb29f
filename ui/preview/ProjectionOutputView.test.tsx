import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { build_output_bake_signature } from "../bake_rules/bake_signature";
import { baked_file_checked, bakedFilesStore } from "../bake_rules/baked_files";
import type { BakeSlot } from "../bake_rules/bake_slot";
import { create_output } from "../project/factories";
import type { Project, RenderQuality } from "../project/model";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { TestHost, install_test_host } from "../host/test_host";
import { apply_view, quad_points, rect_to_quad, type Quad, type ViewTransform } from "../project/geometry";
import type { SequencePreviewRendererProps } from "./SequencePreviewRenderer";
import { create_playback_clock } from "../engine/playback_clock";
import { eventually } from "../project/test_wait";

// The renderers need WebGL; what the view hands them is the question here.
let drawn: SequencePreviewRendererProps[] = [];
vi.mock("./SequencePreviewRenderer", () => ({
  SequencePreviewRenderer: (props: SequencePreviewRendererProps) => {
    drawn.push(props);
    return null;
  },
}));
const { ProjectionOutputView } = await import("./ProjectionOutputView");
const { BakeOutputView } = await import("./BakeOutputView");

function baked_project(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const base = project_with([main], [video_item("m1")]);
  const output = { ...create_output(base), id: "out" };
  const signature = build_output_bake_signature({ ...base, output, renderQuality: "full", sequence: main });
  return { ...base, outputs: [{ ...output, bake: { enabled: true, status: "ready", path: "/b/out.mp4", sequenceId: "main", fps: main.fps, renderQuality: "full", signature } }] };
}

function view_of(project: Project) {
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
  return <ProjectionOutputView {...props} />;
}

const show = (project: Project) => render(view_of(project));

const surface_of = (container: HTMLElement) => container.querySelector(".projection-output-canvas")?.getAttribute("data-render-surface");

afterEach(() => {
  cleanup();
  bakedFilesStore.setState({ files: new Map() });
  localStorage.clear();
  drawn = [];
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

  it("plays a new output's bake whatever quality the outputs list is set to", () => {
    const project = baked_project();
    const { container } = render(<ProjectionOutputView {...view_of(project).props} outputQuality="720p" />);
    expect(surface_of(container)).toBe("projection-baked-video");
  });

  it("falls back to the live render once the baked video fails to load", () => {
    const { container } = show(baked_project());
    act(() => {
      fireEvent.error(container.querySelector("video.projection-output-baked-video")!);
    });
    expect(surface_of(container)).toBe("projection-webview");
  });

  it.each([
    ["a play that a pause interrupted", "AbortError", "projection-baked-video"],
    ["a source the player cannot play", "NotSupportedError", "projection-webview"],
  ])("a refused play of the baked video: %s", async (_name, error, surface) => {
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.reject(new DOMException("play", error)));
    try {
      const project = baked_project();
      const { container, rerender } = show(project);
      rerender(<ProjectionOutputView {...view_of(project).props} isPlaying />);
      await eventually(() => expect(play).toHaveBeenCalled());
      await act(() => Promise.resolve());
      expect(surface_of(container)).toBe(surface);
    } finally {
      play.mockRestore();
    }
  });

  it("shows the baked video again once a new bake of the same file is ready", async () => {
    const restore = install_test_host(new TestHost().on("media_path_exists", () => true));
    try {
      const project = baked_project();
      const bake = (updatedAt: string) => ({ ...project, outputs: project.outputs.map((output) => ({ ...output, bake: { ...output.bake, updatedAt } })) });
      const { container, rerender } = show(bake("2026-01-01T00:00:00Z"));
      await eventually(() => expect(baked_file_checked("/b/out.mp4")).toBe(true));
      expect(surface_of(container)).toBe("projection-baked-video");
      // The re-bake rewrites the file under the window's video.
      act(() => {
        fireEvent.error(container.querySelector("video.projection-output-baked-video")!);
      });
      expect(surface_of(container)).toBe("projection-webview");
      rerender(view_of(bake("2026-01-01T00:01:00Z")));
      await eventually(() => expect(surface_of(container)).toBe("projection-baked-video"));
    } finally {
      restore();
    }
  });
});

function live_project(quality?: RenderQuality): Project {
  const base = project_with([sequence_with("main", [[video_clip("a", "m1", 0, 2)]])], [video_item("m1")]);
  const output = { ...create_output(base), id: "out", ...(quality ? { renderQuality: quality } : {}) };
  return { ...base, outputs: [output] };
}

const last_drawn = () => drawn.at(-1)!;

describe("the quality the output view draws at", () => {
  it.each([
    ["the output's own quality in its window", "240p", "full", "240p"],
    ["the editor's output quality for an output without one", undefined, "720p", "720p"],
  ] as const)("%s", (_name, own, editor, wanted) => {
    const project = live_project(own);
    render(
      <ProjectionOutputView currentTime={0.5} isPlaying={false} mediaItems={project.mediaItems} outputs={project.outputs} outputQuality={editor}
        sequence={project.sequences[0]!} sequences={project.sequences} surfaces={project.surfaces} />,
    );
    expect(last_drawn().outputQuality).toBe(wanted);
  });

  it.each([
    ["the output's own quality in its bake", "240p", "240p"],
    ["full for an output without one", undefined, "full"],
  ] as const)("%s", (_name, own, wanted) => {
    const project = live_project(own);
    const slot = {
      slotId: "output-bake-0", outputId: "out", project, sequence: project.sequences[0]!, size: { width: 640, height: 360 },
      bakeFrameToken: { frameIndex: 0, targetTime: 0 }, videoSourceScope: "output-bake:0:out",
    } as BakeSlot;
    render(<BakeOutputView slot={slot} currentTime={0} onFrameRendered={() => {}} />);
    expect(last_drawn().outputQuality).toBe(wanted);
  });
});

describe("the output window's clock", () => {
  it("runs on to the end of a surface moved later on the timeline", async () => {
    const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]], { outPoint: 2 });
    const base = project_with([main], [video_item("m1")]);
    const project = { ...base, surfaces: base.surfaces.map((surface) => ({ ...surface, timelineOffset: 3 })) };
    // Playing, anchored ahead of now: it reads 4 s however long the render takes.
    const clock = { current: create_playback_clock(4, true, performance.now() + 1e9) };
    render(
      <ProjectionOutputView currentTime={4} isPlaying playbackClockRef={clock} mediaItems={project.mediaItems} outputs={project.outputs} outputQuality="full"
        sequence={main} sequences={project.sequences} surfaces={project.surfaces} />,
    );
    // 4 s on the shared timeline is 1 s into the surface's source, not past its end.
    await eventually(() => expect(last_drawn().currentTime).toBeGreaterThanOrEqual(1));
    expect(last_drawn().currentTime).toBeLessThan(2);
  });

  it.each([
    ["a looping clock wraps at the show's end to its loop start, in the surface's time", true, { at: 2, to: -2.5 }],
    ["a clock that does not loop never wraps", false, null],
  ])("%s", (_name, looping, wrap) => {
    const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]], { outPoint: 2 });
    const base = project_with([main], [video_item("m1")]);
    const project = { ...base, surfaces: base.surfaces.map((surface) => ({ ...surface, timelineOffset: 3 })) };
    const clock = { current: create_playback_clock(4, true, performance.now() + 1e9, 1, looping, 0.5) };
    render(
      <ProjectionOutputView currentTime={4} isPlaying playbackClockRef={clock} mediaItems={project.mediaItems} outputs={project.outputs} outputQuality="full"
        sequence={main} sequences={project.sequences} surfaces={project.surfaces} />,
    );
    // The show ends at 5 s (the surface's 2 s); the loop goes back to 0.5 s.
    expect(last_drawn().wrap ?? null).toEqual(wrap);
  });
});

describe("the output view's framing", () => {
  const WINDOW = { width: 1920, height: 1080 };
  const on_screen = (quad: Quad, view: ViewTransform) => quad_points(quad).map((point) => apply_view(point, view));

  function framed(project: Project) {
    render(
      <ProjectionOutputView currentTime={0.5} isPlaying={false} mediaItems={project.mediaItems} outputs={project.outputs} outputQuality="full"
        bakeSize={WINDOW} sequence={project.sequences[0]!} sequences={project.sequences} surfaces={project.surfaces} />,
    );
    const { view, projectionOutputTargets } = last_drawn();
    return projectionOutputTargets!.map((target) => on_screen(target.transform, view!));
  }

  // A surface showing the right half of its source, placed away from the canvas origin.
  function away(withOutput: boolean): Project {
    const base = live_project();
    const surfaces = base.surfaces.map((surface) => ({
      ...surface,
      sourceUv: rect_to_quad({ x: 0.5, y: 0, width: 0.5, height: 1 }),
      outputTransform: rect_to_quad({ x: 4, y: 0.25, width: 0.8, height: 0.5 }),
    }));
    const outputs = withOutput ? base.outputs.map((output) => ({ ...output, transform: rect_to_quad({ x: 4 - 0.1, y: 0, width: 16 / 9, height: 1 }) })) : [];
    return { ...base, surfaces, outputs };
  }

  it("fills the window with the output's rectangle, the surface at its place on it", () => {
    const corners = framed(away(true))[0]!;
    // 1080 pixels per canvas unit; the output starts 0.1 units left of the surface.
    expect(corners[0]!.x).toBeCloseTo(0.1 * 1080);
    expect(corners[0]!.y).toBeCloseTo(0.25 * 1080);
  });

  it("without an enabled output, keeps every surface in the window wherever it lies", () => {
    for (const corner of framed(away(false))[0]!) {
      expect(corner.x).toBeGreaterThanOrEqual(0);
      expect(corner.x).toBeLessThanOrEqual(WINDOW.width);
      expect(corner.y).toBeGreaterThanOrEqual(0);
      expect(corner.y).toBeLessThanOrEqual(WINDOW.height);
    }
  });
});

describe("the alpha WebM rule", () => {
  it("follows the setting when another window changes it, also while paused", () => {
    const webm = video_item("w", { path: "/m/w.webm", hasAlpha: true });
    const project = project_with([sequence_with("main", [[video_clip("a", "w", 0, 2)]])], [webm]);
    const { container } = render(
      <ProjectionOutputView currentTime={0.5} isPlaying={false} mediaItems={project.mediaItems} outputs={project.outputs} outputQuality="full" nativeRenderEnabled
        sequence={project.sequences[0]!} sequences={project.sequences} surfaces={project.surfaces} />,
    );
    expect(surface_of(container)).toBe("native-output");
    localStorage.setItem("qiro.enableNativeWebmAlphaOutput", "0");
    act(() => void window.dispatchEvent(new StorageEvent("storage", { key: "qiro.enableNativeWebmAlphaOutput", newValue: "0" })));
    expect(surface_of(container)).toBe("projection-webview");
  });
});
