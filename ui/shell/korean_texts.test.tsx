// Texts that have a translation are shown in Korean to Korean users.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditorEngineProvider } from "../engine/EditorEngineProvider";
import { I18nProvider } from "../i18n/I18nProvider";
import { translator } from "../i18n/translate";
import { ClipInspectorControls } from "../inspector/ClipInspectorControls";
import { SelectionInfo } from "../inspector/selection_info";
import { projectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { TimelinePanel, type TimelineCallbacks } from "../timeline/TimelinePanel";
import { PlaybackControls } from "./PlaybackControls";

const project = () => {
  const sequence = sequence_with("s", [[video_clip("c", "v", 0, 10)]]);
  sequence.videoLayers[0] = { ...sequence.videoLayers[0]!, enabled: false, locked: true };
  return project_with([sequence], [video_item("v", { proxy720Path: "/p/v-720.mp4" })]);
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  vi.spyOn(navigator, "language", "get").mockReturnValue("ko-KR");
  projectStore.loadProject(project());
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Korean texts", () => {
  it("name the play button by the play state", () => {
    render(
      <I18nProvider>
        <EditorEngineProvider store={projectStore}>
          <PlaybackControls hasSequence />
        </EditorEngineProvider>
      </I18nProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "재생" }));
    expect(projectStore.getState().isPlaying).toBe(true);
    act(() => void vi.advanceTimersByTime(100));
    expect(screen.getByRole("button", { name: "일시 정지" }).title).toBe("일시 정지");
  });

  it("read the clip's sound toggle, the layer's flags and the proxy rows", () => {
    const state = projectStore.getState();
    const sequence = state.project.sequences[0]!;
    render(
      <I18nProvider>
        <ClipInspectorControls sequence={sequence} selection={{ type: "visualClip", id: "c" }} userPresets={[]}
          updateClipControls={projectStore.updateClipControls} onSavePreset={() => {}} onDeletePreset={() => {}} />
      </I18nProvider>,
    );
    expect(document.querySelector(".inspector-toggle")?.textContent).toBe("켜기");
    cleanup();

    const callbacks = new Proxy({}, { get: (target: Record<string, unknown>, key: string) => (target[key] ??= vi.fn()) }) as unknown as TimelineCallbacks;
    const { container } = render(
      <I18nProvider>
        <TimelinePanel sequence={sequence} allSurface={false} playhead={0} mediaItems={state.project.mediaItems} cacheRanges={[]} nativeEngineOn={false}
          pixelsPerSecond={12} setPixelsPerSecond={vi.fn()} snapEnabled setSnapEnabled={vi.fn()} selectedType="project" selectedId="project"
          selectedLayerIds={[]} readOnly={false} canEditRange createSurfaceFromMediaDrop={false} noSurfaceSelected showAddRow canDelete callbacks={callbacks} />
      </I18nProvider>,
    );
    const label = container.querySelector(".timeline-layer-row")!.textContent ?? "";
    expect(label).toContain("사용 안 함");
    expect(label).toContain("잠김");
    expect(label).not.toMatch(/disabled|locked/);

    const rows = SelectionInfo(state.project, sequence, { type: "mediaItem", id: "v" }, translator("ko")).properties.map((row) => row.label);
    expect(rows).toEqual(expect.arrayContaining(["프록시 720p", "알파 프록시 720p"]));
    expect(rows.filter((row) => /Proxy/.test(row))).toEqual([]);
  });
});
