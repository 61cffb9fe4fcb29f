import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditorEngineProvider, useEditorTransport } from "../engine/EditorEngineProvider";
import type { EditorTransport } from "../engine/editor_transport";
import { create_initial_state } from "../project/state";
import { projectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { FrameStoreProvider } from "./frame_context";
import { create_frame_store, create_initial_frame_state, type FrameStore } from "./frame_store";
import type { EditorPreviewMode } from "../host/storage";
import { EMPTY_PREVIEW_STATUS, type PreviewStatus } from "../preview/preview_statistics";
import type { PreviewStageProps } from "../preview/PreviewStage";

// The stage itself needs WebGL; what the editor hands it is the question here.
let shown: PreviewStageProps | null = null;
vi.mock("../preview/PreviewStage", () => ({
  PreviewStage: (props: PreviewStageProps) => {
    shown = props;
    return null;
  },
}));
const { EditorPreviewStage } = await import("./EditorPreviewStage");

let frame: FrameStore;
let transport: EditorTransport;

function Probe() {
  transport = useEditorTransport();
  return null;
}

function mount(mode: EditorPreviewMode, outputsOpen: boolean) {
  frame = create_frame_store(create_initial_frame_state(false));
  frame.setEditorPreviewMode(mode);
  frame.setOutputWindowsOpen(outputsOpen);
  render(
    <EditorEngineProvider store={projectStore}>
      <FrameStoreProvider store={frame}>
        <Probe />
        <EditorPreviewStage />
      </FrameStoreProvider>
    </EditorEngineProvider>,
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  const project = project_with([sequence_with("s", [[video_clip("c", "v", 0, 10)]], { fps: 30 })], [video_item("v")]);
  projectStore.setState({ ...create_initial_state(), project, currentTime: 1 });
  shown = null;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the editor's preview stage", () => {
  it("holds the frame where playback started while outputs play in the freeze mode", () => {
    mount("freeze", true);
    act(() => transport.togglePlayback());
    act(() => void vi.advanceTimersByTime(1000));
    expect(projectStore.getState().currentTime).toBeGreaterThan(1.9);
    expect(shown).toMatchObject({ currentTime: 1, isPlaying: false, playbackClockRef: null });
  });

  // The sequence plays at 30 fps: the stage is capped at that rate but in the fps-limit mode.
  it.each([
    ["normal", true, { isPlaying: true, previewQuality: "full", maxRenderFps: 30 }],
    ["freeze", false, { isPlaying: true, previewQuality: "full", maxRenderFps: 30 }],
    ["fps-limit", true, { isPlaying: true, maxRenderFps: 15 }],
    ["quality-limit", true, { isPlaying: true, previewQuality: "240p", maxRenderFps: 30 }],
    ["quality-limit", false, { isPlaying: true, previewQuality: "full", maxRenderFps: 30 }],
  ] as const)("in the %s mode with outputs open %s, the stage plays as %j", (mode, open, wanted) => {
    mount(mode, open);
    act(() => transport.togglePlayback());
    expect(shown).toMatchObject(wanted);
    expect(shown!.playbackClockRef).toBe(transport.clock);
  });

  it("steps the automatic quality down on reports that it cannot keep up, and keeps a manual choice", () => {
    mount("normal", false);
    act(() => transport.togglePlayback());
    const slow: PreviewStatus = { ...EMPTY_PREVIEW_STATUS, fps: 10, expectedFps: 30, renderMs: 50, droppedVideoFrameRatio: 0.2 };
    const report = (count: number) => {
      for (let n = 0; n < count; n += 1) act(() => shown!.onPreviewStatus!(slow));
    };
    act(() => void vi.advanceTimersByTime(2500));
    report(3);
    expect(frame.getState().previewQualityAutoLevel).toBe("720p");
    expect(shown!.previewQuality).toBe("720p");

    act(() => frame.setPreviewQualityManual("full"));
    act(() => void vi.advanceTimersByTime(2500));
    report(6);
    expect(shown!.previewQuality).toBe("full");
  });
});

describe("the stage's view mode", () => {
  // s is the active sequence; its own media item opens the Sequence View beside the stage.
  it.each([
    ["the active sequence", { type: "sequence", id: "s" }, { showEditingControls: false, renderSurfaceProjections: false, hideProjectionGuides: false }],
    ["a sequence's media item", { type: "mediaItem", id: "item-s" }, { showEditingControls: false, renderSurfaceProjections: false }],
    ["a clip of the active sequence", { type: "visualClip", id: "c" }, { showEditingControls: true, renderSurfaceProjections: false, hideProjectionGuides: true }],
    ["a surface", { type: "projectionTarget", id: "surface-s" }, { showEditingControls: true, renderSurfaceProjections: true, hideProjectionGuides: false }],
  ] as const)("with %s selected", (_name, selection, wanted) => {
    act(() => void projectStore.select(selection));
    mount("normal", false);
    expect(shown).toMatchObject(wanted);
  });
});
