// The hidden renderer behind the sequence and surface thumbnails: one
// sequence at one time, opaque, at 240p, through the given targets, drawn off
// screen; its first frame is the result.
import { useMemo, useRef } from "react";
import { quad_bounds, sequence_base_quad, type ViewTransform } from "../project/geometry";
import type { ProjectionTarget } from "../preview/projection_target";
import { SequencePreviewRenderer } from "../preview/SequencePreviewRenderer";
import type { Project, Sequence } from "../project/model";
import "./media.css";

const VIEW: ViewTransform = { scale: 1, x: 0, y: 0 };

export interface ThumbnailFrameRendererProps {
  project: Project;
  sequence: Sequence;
  time: number;
  targets: ProjectionTarget[];
  /** Keeps the thumbnails' video elements apart from the preview's. */
  videoSourceScope: string;
  deliver(canvas: HTMLCanvasElement): void;
}

export function ThumbnailFrameRenderer({ project, sequence, time, targets, videoSourceScope, deliver }: ThumbnailFrameRendererProps) {
  const bounds = useMemo(() => quad_bounds(sequence_base_quad(sequence)), [sequence]);
  const delivered = useRef(false);
  return (
    <div className="thumbnail-frame-renderer" aria-hidden="true">
      <SequencePreviewRenderer
        sequence={sequence}
        currentTime={time}
        mediaItems={project.mediaItems}
        sequences={project.sequences}
        outputQuality="240p"
        isPlaying={false}
        isOpaqueBackground
        view={VIEW}
        videoSourceScope={videoSourceScope}
        projectionOutputTargets={targets}
        projectionOutputSourceBounds={bounds}
        projectionOutputTextureBounds={bounds}
        onFrameRendered={(canvas) => {
          if (!canvas || delivered.current) return;
          delivered.current = true;
          deliver(canvas);
        }}
      />
    </div>
  );
}
