// The editor's picture of the surfaces on the shared canvas: one sequence
// renderer per render plan, stacked in plan order, without an output blend.
import { useEffect } from "react";
import type { MediaItem, RenderQuality, Sequence } from "../project/model";
import type { Rect, ViewTransform } from "../project/geometry";
import { EMPTY_PREVIEW_STATUS, type PreviewStatus } from "./preview_statistics";
import type { SurfaceRenderPlan } from "./render_plans";
import { SequencePreviewRenderer } from "./SequencePreviewRenderer";

export interface SurfaceProjectionPreviewProps {
  renderPlans: readonly SurfaceRenderPlan[];
  projectionOutputSourceBounds?: Rect | null;
  previewQuality: RenderQuality;
  isPlaying: boolean;
  isSeeking?: boolean;
  playbackRate?: number;
  mediaItems: readonly MediaItem[];
  sequences: readonly Sequence[];
  useSeekingProxy?: boolean;
  view: ViewTransform;
  /** The stage's frame-rate cap; each plan's own sequence rate without one. */
  maxRenderFps?: number;
  onPreviewStatus?: (status: PreviewStatus) => void;
}

export function SurfaceProjectionPreview({ renderPlans, projectionOutputSourceBounds, previewQuality, onPreviewStatus, ...shared }: SurfaceProjectionPreviewProps) {
  useEffect(() => onPreviewStatus?.(EMPTY_PREVIEW_STATUS), [onPreviewStatus]);
  return (
    <>
      {renderPlans.map((plan, index) => (
        <SequencePreviewRenderer
          key={plan.key}
          {...shared}
          sequence={plan.sequence}
          currentTime={plan.currentTime}
          outputQuality={previewQuality}
          projectionOutputTargets={plan.targets}
          projectionOutputSourceBounds={projectionOutputSourceBounds}
          projectionOutputTextureBounds={projectionOutputSourceBounds}
          onPreviewStatus={index === 0 ? onPreviewStatus : undefined}
        />
      ))}
    </>
  );
}
