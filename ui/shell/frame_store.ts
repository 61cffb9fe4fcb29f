// The editor frame's own state (panel sizes, menus, popups, dialogs, start-up
// results, settings the frame applies) in one external store beside the
// project store. The transport (loop, rate, scrubbing) and the native engine
// (switch, issue, RAM and cache size) keep their own state in ui/engine.
// Nothing here is saved with the project; the settings it holds are read from
// local storage once, when the store is made.
import { create_action_store, type BoundActions } from "../project/action_store";
import type { ExternalStore } from "../project/external_store";
import type { DisplayInfo } from "../project/model";
import { read_recent_projects, type RecentProjectEntry } from "./recent_projects";
import {
  read_bake_parallelism,
  read_editor_preview_mode,
  read_output_quality,
  read_webm_alpha_native_source,
  type BakeParallelism,
  type EditorPreviewMode,
  type OutputQuality,
  type WebmAlphaNativeSource,
} from "../host/storage";

export type LeftTab = "media" | "effects" | "text" | "projection";
export const LEFT_TABS: readonly LeftTab[] = ["media", "effects", "text", "projection"];

export type AppMenuType = "file" | "edit" | "help";

export interface MenuPosition {
  x: number;
  y: number;
}

export interface AppMenuState extends MenuPosition {
  type: AppMenuType;
}

export interface ProjectionItemMenuState extends MenuPosition {
  type: "surface" | "output";
  id: string;
  internal: boolean;
  pointKeys?: string[];
  reset?: () => void;
}

export type SequenceDialogState = { mode: "create" } | { mode: "edit"; sequenceId: string };

export interface MediaToolsStatus {
  ffmpeg: boolean;
  ffprobe: boolean;
}

export interface SourceMarks {
  inPoint?: number;
  outPoint?: number;
}

export interface OutputPerformanceReport {
  fps: number | null;
  expectedFps: number | null;
  maxVideoPlaybackIssueMs: number | null;
}

export type PreviewQualityLevel = "full" | "720p" | "360p" | "240p";

/** The answer to "save the changes first?" before a project is replaced or the window closes. */
export type UnsavedChangesAnswer = "save" | "discard" | "cancel";

/** The open question about unsaved changes; `answer` closes it. */
export interface UnsavedChangesPrompt {
  projectName: string;
  answer(choice: UnsavedChangesAnswer): void;
}

// "offered" stays for the rest of the page load once set.
export type PerformancePromptState = "not-offered" | "shown" | "answered";

export interface FrameState {
  leftPanelWidth: number;
  inspectorWidth: number;
  timelineHeight: number;
  // null: 34% of the preview stage
  previewSplitWidth: number | null;
  inspectorShown: boolean;
  leftTab: LeftTab;
  appMenu: AppMenuState | null;
  sequenceAddMenu: MenuPosition | null;
  mediaContextMenu: MenuPosition | null;
  projectionItemMenu: ProjectionItemMenuState | null;
  sequenceDialog: SequenceDialogState | null;
  newProjectOpen: boolean;
  // highlight: the preview-behaviour row is framed and focused
  settingsDialog: { highlight: boolean } | null;
  aboutOpen: boolean;
  performanceHelpOpen: boolean;
  unsavedChanges: UnsavedChangesPrompt | null;
  fontSearch: string;
  recentProjects: RecentProjectEntry[];
  currentProjectPath: string | null;
  nativeActionRunning: boolean;
  displays: DisplayInfo[];
  outputWindowsOpen: boolean;
  mediaToolsStatus: MediaToolsStatus | null;
  sourceMarks: Readonly<Record<string, SourceMarks | undefined>>;
  editorPreviewMode: EditorPreviewMode;
  webmAlphaNativeSource: WebmAlphaNativeSource;
  bakeParallelism: BakeParallelism;
  outputQuality: OutputQuality;
  previewQualityAuto: boolean;
  previewQualityManual: PreviewQualityLevel;
  previewQualityAutoLevel: PreviewQualityLevel;
  surfaceTutorialShownAt: number | null;
  performancePrompt: PerformancePromptState;
  outputPerformance: OutputPerformanceReport;
  cacheAllHighlight: boolean;
}

export const INITIAL_PANEL_SIZES = { leftPanelWidth: 360, inspectorWidth: 300, timelineHeight: 280 } as const;

export function create_initial_frame_state(hostAvailable: boolean): FrameState {
  return {
    ...INITIAL_PANEL_SIZES,
    previewSplitWidth: null,
    inspectorShown: false,
    leftTab: "media",
    appMenu: null,
    sequenceAddMenu: null,
    mediaContextMenu: null,
    projectionItemMenu: null,
    sequenceDialog: null,
    newProjectOpen: false,
    settingsDialog: null,
    aboutOpen: false,
    performanceHelpOpen: false,
    unsavedChanges: null,
    fontSearch: "",
    recentProjects: read_recent_projects(),
    currentProjectPath: null,
    nativeActionRunning: false,
    displays: [],
    outputWindowsOpen: false,
    // In a browser the tools are known to be missing from the start.
    mediaToolsStatus: hostAvailable ? null : { ffmpeg: false, ffprobe: false },
    sourceMarks: {},
    editorPreviewMode: read_editor_preview_mode(),
    webmAlphaNativeSource: read_webm_alpha_native_source(),
    bakeParallelism: read_bake_parallelism(),
    outputQuality: read_output_quality(),
    previewQualityAuto: true,
    previewQualityManual: "full",
    previewQualityAutoLevel: "full",
    surfaceTutorialShownAt: null,
    performancePrompt: "not-offered",
    outputPerformance: { fps: null, expectedFps: null, maxVideoPlaybackIssueMs: null },
    cacheAllHighlight: false,
  };
}

// The quality the editor's preview renders at: the automatic or the chosen
// level, 240p while outputs are open in the quality-limit mode.
export function preview_render_quality(state: FrameState): PreviewQualityLevel {
  if (state.outputWindowsOpen && state.editorPreviewMode === "quality-limit") return "240p";
  return state.previewQualityAuto ? state.previewQualityAutoLevel : state.previewQualityManual;
}

type Popups = Pick<FrameState, "sequenceAddMenu" | "mediaContextMenu" | "projectionItemMenu">;

// The named changes of the frame state, each a pure function of it.
export const frame_actions = {
  setPanelSize(state: FrameState, kind: "left" | "inspector" | "timeline", size: number): FrameState {
    const key = kind === "left" ? "leftPanelWidth" : kind === "inspector" ? "inspectorWidth" : "timelineHeight";
    return state[key] === size ? state : { ...state, [key]: size };
  },
  setPreviewSplitWidth(state: FrameState, width: number): FrameState {
    return { ...state, previewSplitWidth: width };
  },
  toggleInspector(state: FrameState): FrameState {
    return { ...state, inspectorShown: !state.inspectorShown };
  },
  selectLeftTab(state: FrameState, leftTab: LeftTab): FrameState {
    return { ...state, leftTab };
  },
  // A second click on the open menu's title closes it; another title replaces it.
  toggleAppMenu(state: FrameState, menu: AppMenuState): FrameState {
    return { ...state, appMenu: state.appMenu?.type === menu.type ? null : menu };
  },
  closeAppMenu(state: FrameState): FrameState {
    return state.appMenu === null ? state : { ...state, appMenu: null };
  },
  openPopup<K extends keyof Popups>(state: FrameState, kind: K, value: NonNullable<Popups[K]>): FrameState {
    return { ...state, [kind]: value };
  },
  closePopup(state: FrameState, kind: keyof Popups): FrameState {
    return state[kind] === null ? state : { ...state, [kind]: null };
  },
  closeAllPopups(state: FrameState): FrameState {
    if (!state.appMenu && !state.sequenceAddMenu && !state.mediaContextMenu && !state.projectionItemMenu) return state;
    return { ...state, appMenu: null, sequenceAddMenu: null, mediaContextMenu: null, projectionItemMenu: null };
  },
  setSequenceDialog(state: FrameState, sequenceDialog: SequenceDialogState | null): FrameState {
    return { ...state, sequenceDialog };
  },
  setNewProjectOpen(state: FrameState, newProjectOpen: boolean): FrameState {
    return { ...state, newProjectOpen };
  },
  openSettings(state: FrameState, highlight: boolean): FrameState {
    return { ...state, settingsDialog: { highlight } };
  },
  closeSettings(state: FrameState): FrameState {
    return { ...state, settingsDialog: null };
  },
  setAboutOpen(state: FrameState, aboutOpen: boolean): FrameState {
    return { ...state, aboutOpen };
  },
  setPerformanceHelpOpen(state: FrameState, performanceHelpOpen: boolean): FrameState {
    return { ...state, performanceHelpOpen };
  },
  setUnsavedChanges(state: FrameState, unsavedChanges: UnsavedChangesPrompt | null): FrameState {
    return { ...state, unsavedChanges };
  },
  setFontSearch(state: FrameState, fontSearch: string): FrameState {
    return { ...state, fontSearch };
  },
  setRecentProjects(state: FrameState, recentProjects: RecentProjectEntry[]): FrameState {
    return { ...state, recentProjects };
  },
  setCurrentProjectPath(state: FrameState, currentProjectPath: string | null): FrameState {
    return { ...state, currentProjectPath };
  },
  setNativeActionRunning(state: FrameState, nativeActionRunning: boolean): FrameState {
    return { ...state, nativeActionRunning };
  },
  setDisplays(state: FrameState, displays: DisplayInfo[]): FrameState {
    return { ...state, displays };
  },
  setOutputWindowsOpen(state: FrameState, outputWindowsOpen: boolean): FrameState {
    return { ...state, outputWindowsOpen };
  },
  setMediaToolsStatus(state: FrameState, mediaToolsStatus: MediaToolsStatus): FrameState {
    return { ...state, mediaToolsStatus };
  },
  setSourceMarks(state: FrameState, mediaItemId: string, marks: SourceMarks): FrameState {
    return { ...state, sourceMarks: { ...state.sourceMarks, [mediaItemId]: { ...state.sourceMarks[mediaItemId], ...marks } } };
  },
  setEditorPreviewMode(state: FrameState, editorPreviewMode: EditorPreviewMode): FrameState {
    return { ...state, editorPreviewMode };
  },
  setWebmAlphaNativeSource(state: FrameState, webmAlphaNativeSource: WebmAlphaNativeSource): FrameState {
    return { ...state, webmAlphaNativeSource };
  },
  setBakeParallelism(state: FrameState, bakeParallelism: BakeParallelism): FrameState {
    return { ...state, bakeParallelism };
  },
  setOutputQuality(state: FrameState, outputQuality: OutputQuality): FrameState {
    return { ...state, outputQuality };
  },
  setPreviewQualityAuto(state: FrameState): FrameState {
    return { ...state, previewQualityAuto: true, previewQualityManual: "full", previewQualityAutoLevel: "full" };
  },
  setPreviewQualityManual(state: FrameState, level: PreviewQualityLevel): FrameState {
    return { ...state, previewQualityAuto: false, previewQualityManual: level, previewQualityAutoLevel: level };
  },
  // The automatic quality's adaptation steps the level while automatic quality is on.
  setPreviewQualityAutoLevel(state: FrameState, level: PreviewQualityLevel): FrameState {
    return state.previewQualityAutoLevel === level ? state : { ...state, previewQualityAutoLevel: level };
  },
  setSurfaceTutorialShownAt(state: FrameState, surfaceTutorialShownAt: number | null): FrameState {
    return state.surfaceTutorialShownAt === surfaceTutorialShownAt ? state : { ...state, surfaceTutorialShownAt };
  },
  setPerformancePrompt(state: FrameState, performancePrompt: PerformancePromptState): FrameState {
    return { ...state, performancePrompt };
  },
  setOutputPerformance(state: FrameState, outputPerformance: OutputPerformanceReport): FrameState {
    return { ...state, outputPerformance };
  },
  setCacheAllHighlight(state: FrameState, cacheAllHighlight: boolean): FrameState {
    return { ...state, cacheAllHighlight };
  },
};

export type FrameActions = BoundActions<FrameState, typeof frame_actions>;
export type FrameStore = ExternalStore<FrameState> & FrameActions;

export function create_frame_store(initial: FrameState): FrameStore {
  return create_action_store(initial, frame_actions);
}
