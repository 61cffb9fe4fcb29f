// A layer renderer fed with the active clips of one sequence at one time:
// what output windows, surface previews, bake slots and thumbnails draw with.
import { useMemo } from "react";
import { evaluate_active_visual_clips } from "../project/active_clips";
import type { MediaItem, RenderQuality, Sequence } from "../project/model";
import { PreviewLayerRenderer, type PreviewLayerRendererProps } from "./PreviewLayerRenderer";

export interface SequencePreviewRendererProps
  extends Omit<PreviewLayerRendererProps, "activeVisualClips" | "previewQuality"> {
  currentTime: number;
  mediaItems: readonly MediaItem[];
  sequences: readonly Sequence[];
  outputQuality: RenderQuality;
}

// Capped at the sequence's own rate unless the view caps it otherwise.
export function SequencePreviewRenderer({ currentTime, mediaItems, sequences, outputQuality, maxRenderFps, ...rest }: SequencePreviewRendererProps) {
  const { sequence } = rest;
  const active = useMemo(() => evaluate_active_visual_clips(sequence, currentTime, mediaItems, sequences), [sequence, currentTime, mediaItems, sequences]);
  return <PreviewLayerRenderer {...rest} activeVisualClips={active} previewQuality={outputQuality} maxRenderFps={maxRenderFps ?? sequence.fps} />;
}
