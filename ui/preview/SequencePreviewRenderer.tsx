// A layer renderer fed with the active clips of one sequence at one time:
// what output windows, surface previews, bake slots and thumbnails draw with.
import { useMemo } from "react";
import { evaluate_active_visual_clips, upcoming_video_clips, type PlayWrap } from "../project/active_clips";
import type { MediaItem, RenderQuality, Sequence } from "../project/model";
import { PreviewLayerRenderer, type PreviewLayerRendererProps } from "./PreviewLayerRenderer";

export interface SequencePreviewRendererProps
  extends Omit<PreviewLayerRendererProps, "activeVisualClips" | "previewQuality"> {
  currentTime: number;
  mediaItems: readonly MediaItem[];
  sequences: readonly Sequence[];
  outputQuality: RenderQuality;
  /** Where a looping playhead goes back, in this sequence's time. */
  wrap?: PlayWrap | null;
}

// Capped at the sequence's own rate unless the view caps it otherwise.
export function SequencePreviewRenderer({ currentTime, mediaItems, sequences, outputQuality, maxRenderFps, wrap = null, ...rest }: SequencePreviewRendererProps) {
  const { sequence } = rest;
  const active = useMemo(() => evaluate_active_visual_clips(sequence, currentTime, mediaItems, sequences), [sequence, currentTime, mediaItems, sequences]);
  // While playing, the clips of the next seconds get their media ready before their cut.
  // Looked for four times a second, not on every frame.
  const lookFrom = rest.isPlaying && !rest.isSeeking && !rest.bakeFrameToken ? Math.floor(currentTime * 4) / 4 : null;
  const [wrapAt, wrapTo] = wrap ? [wrap.at, wrap.to] : [null, null];
  const upcoming = useMemo(
    () =>
      lookFrom === null
        ? []
        : upcoming_video_clips(sequence, lookFrom, mediaItems, sequences, undefined, wrapAt === null || wrapTo === null ? null : { at: wrapAt, to: wrapTo }),
    [lookFrom, sequence, mediaItems, sequences, wrapAt, wrapTo],
  );
  return <PreviewLayerRenderer {...rest} activeVisualClips={active} upcomingVisualClips={upcoming} previewQuality={outputQuality} maxRenderFps={maxRenderFps ?? sequence.fps} />;
}
