// Every store action as a pure function of the state: (state, ...args) => state.
import * as clipboard from "./clipboard_actions";
import * as clipDrags from "./clip_drag_actions";
import { loadProject, redo, undo } from "./history";
import * as playhead from "./playhead_actions";
import * as quads from "./quad_actions";
import * as selection from "./selection_actions";
import * as unrecorded from "./unrecorded_actions";

export const project_actions = {
  select: selection.select,
  setSurfaceSelection: selection.setSurfaceSelection,
  setOutputSelection: selection.setOutputSelection,
  setMediaSelection: selection.setMediaSelection,
  setLayerSelection: selection.setLayerSelection,
  clearLayerSelection: selection.clearLayerSelection,
  setCurrentTime: playhead.setCurrentTime,
  setIsPlaying: playhead.setIsPlaying,
  togglePlayback: playhead.togglePlayback,
  undo,
  redo,
  loadProject,
  copySelected: clipboard.copySelected,
  cutSelected: clipboard.cutSelected,
  pasteClipboard: clipboard.pasteClipboard,
  moveClipPreview: clipDrags.moveClipPreview,
  moveClip: clipDrags.moveClip,
  resizeClipPreview: clipDrags.resizeClipPreview,
  resizeClip: clipDrags.resizeClip,
  setClipFadePreview: clipDrags.setClipFadePreview,
  setClipFade: clipDrags.setClipFade,
  updateQuadTransformPreview: quads.updateQuadTransformPreview,
  updateQuadTransform: quads.updateQuadTransform,
  updateSurfaceSourceUvPreview: quads.updateSurfaceSourceUvPreview,
  updateSurfaceSourceUv: quads.updateSurfaceSourceUv,
  updateSurfaceSourceUvsPreview: quads.updateSurfaceSourceUvsPreview,
  updateSurfaceSourceUvs: quads.updateSurfaceSourceUvs,
  updateSurfaceOutputTransformsPreview: quads.updateSurfaceOutputTransformsPreview,
  updateSurfaceOutputTransforms: quads.updateSurfaceOutputTransforms,
  updateMultipleQuadTransformsPreview: quads.updateMultipleQuadTransformsPreview,
  updateMultipleQuadTransforms: quads.updateMultipleQuadTransforms,
  importMediaItems: unrecorded.importMediaItems,
  updateMediaProxyByPath: unrecorded.updateMediaProxyByPath,
  setOutputBake: unrecorded.setOutputBake,
  assignDefaultOutputDisplay: unrecorded.assignDefaultOutputDisplay,
};
