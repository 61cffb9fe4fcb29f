import { describe, expect, it } from "vitest";
import { create_default_project, create_empty_project } from "../project/factories";
import { create_initial_state, type ProjectState } from "../project/state";
import { loadProject } from "../project/history";
import { select, setMediaSelection } from "../project/selection_actions";
import { importMediaItems } from "../project/unrecorded_actions";
import { video_item } from "../project/test_fixtures";
import { editor_views, preview_sequence, side_pane, timeline_view } from "./editor_views";

const loaded = (project = create_default_project()): ProjectState => loadProject(create_initial_state(), project);

describe("timeline and preview sequences", () => {
  it("a project without surfaces shows no timeline and previews nothing", () => {
    const state = loaded(create_empty_project("Empty"));
    const view = timeline_view(state);
    expect(view).toEqual({ timelineSequence: null, allSurfaceShown: false, readOnly: false });
    expect(preview_sequence(state, view)).toBeNull();
  });

  it("with the project selected the all-surface timeline is shown; a selected sequence shows itself", () => {
    const state = loaded();
    const view = timeline_view(state);
    expect(view.allSurfaceShown).toBe(true);
    expect(view.timelineSequence?.id).toBe("all-surface-sequences");
    expect(preview_sequence(state, view)).toBe(view.timelineSequence);
    const sequence = state.project.sequences[0]!;
    const selected = select(state, { type: "sequence", id: sequence.id });
    const sequenceView = timeline_view(selected);
    expect(sequenceView.timelineSequence?.id).toBe(sequence.id);
    expect(sequenceView.allSurfaceShown).toBe(false);
  });

  it("previews what the selection edits: a sequence of a project without surfaces, the sequence a surface shows", () => {
    const bare = loaded({ ...create_default_project(), surfaces: [] });
    const sequence = bare.project.sequences[0]!;
    expect(editor_views(bare).previewSequence).toBeNull();
    expect(editor_views(select(bare, { type: "sequence", id: sequence.id })).previewSequence).toBe(select(bare, { type: "sequence", id: sequence.id }).project.sequences[0]);
    const withSurface = loaded();
    const surface = withSurface.project.surfaces[0]!;
    const unsourced = loaded({ ...withSurface.project, surfaces: [{ ...surface, sourceSequenceId: undefined }] });
    const chosen = select(unsourced, { type: "projectionTarget", id: surface.id });
    // No source: the active sequence, in the preview and in the input view.
    expect(editor_views(chosen).previewSequence?.id).toBe(chosen.project.activeSequenceId);
    expect(side_pane(chosen)).toEqual({ kind: "input-view", surfaceId: surface.id });
  });

  it("follows an all-surface clip drag in the timeline and the preview", () => {
    const state = loaded();
    const surface = state.project.surfaces[0]!;
    const views = editor_views(state, { [surface.id]: { start: 4, duration: 2, sourceIn: 0 } });
    const clip = views.timelineSequence!.videoLayers[0]!.clips[0]!;
    expect([clip.start, clip.duration]).toEqual([4, 2]);
    expect(views.previewSequence).toBe(views.timelineSequence);
    expect(editor_views(state).timelineSequence!.videoLayers[0]!.clips[0]!.start).toBe(0);
  });

  it("both views keep their identity across a playhead write and change with the selection", () => {
    const state = loaded();
    const views = editor_views(state);
    expect(views.previewSequence).toBe(views.timelineSequence);
    expect(editor_views({ ...state, currentTime: 3 } as ProjectState)).toBe(views);
    const selected = editor_views(select(state, { type: "sequence", id: state.project.sequences[0]!.id }));
    expect(selected).not.toBe(views);
    expect(selected.timelineSequence?.id).toBe(state.project.sequences[0]!.id);
  });
});

describe("side pane", () => {
  it("none for the project; the input view for a surface; the sequence view for a selected sequence", () => {
    const state = loaded();
    expect(side_pane(state)).toBeNull();
    const surface = state.project.surfaces[0]!;
    expect(side_pane(select(state, { type: "projectionTarget", id: surface.id }))).toEqual({ kind: "input-view", surfaceId: surface.id });
    const sequence = state.project.sequences[0]!;
    expect(side_pane(select(state, { type: "sequence", id: sequence.id }))).toEqual({ kind: "sequence-view", sequenceId: sequence.id });
  });

  it("a clip of the active sequence shows no pane; a focused single video shows the source pane", () => {
    const state = loaded();
    const clip = state.project.sequences[0]!.videoLayers[0]!.clips[0]!;
    expect(side_pane(select(state, { type: "visualClip", id: clip.id }))).toBeNull();
    const withVideo = importMediaItems(state, [video_item("clip")], { selectImported: false });
    const id = withVideo.project.mediaItems.find((item) => item.type === "video")!.id;
    expect(side_pane(setMediaSelection(withVideo, id))).toEqual({ kind: "source-video", mediaItemId: id });
  });
});
