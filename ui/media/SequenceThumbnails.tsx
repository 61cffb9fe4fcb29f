// The editor's sequence card thumbnails: runs the thumbnail jobs for the
// project store's project, mounts the hidden renderer of the job being drawn,
// and keeps the pictures in a store the media library reads.
import { useEffect, useMemo, useState } from "react";
import { rect_to_quad } from "../project/geometry";
import { uv_to_source_quad, type ProjectionTarget } from "../preview/projection_target";
import { evaluate_active_visual_clips } from "../project/active_clips";
import { create_external_store } from "../project/external_store";
import { default_edge_blend, unit_quad } from "../project/factories";
import type { Project, Sequence } from "../project/model";
import { follow_project, projectStore, type ProjectStore } from "../project/store";
import type { SequenceThumbnail } from "./MediaItemCard";
import { create_sequence_thumbnails, SEQUENCE_THUMBNAIL_HEIGHT, SEQUENCE_THUMBNAIL_WIDTH } from "./sequence_thumbnails";
import { ThumbnailFrameRenderer } from "./ThumbnailFrameRenderer";

export const sequenceThumbnailStore = create_external_store<{ thumbnails: Record<string, SequenceThumbnail> }>({ thumbnails: {} });

interface Rendering {
  job: number;
  project: Project;
  sequence: Sequence;
  time: number;
  deliver(canvas: HTMLCanvasElement): void;
}

/** Mounted once, whatever the tab: draws one sequence thumbnail at a time off screen. */
export function SequenceThumbnails({ store = projectStore }: { store?: ProjectStore }) {
  const [rendering, setRendering] = useState<Rendering | null>(null);
  useEffect(() => {
    let jobs = 0;
    const thumbnails = create_sequence_thumbnails(
      (project, sequence, time) => {
        // Nothing visible at that time: the dark picture, without a renderer.
        if (evaluate_active_visual_clips(sequence, time, project.mediaItems, project.sequences).length === 0) return Promise.resolve(null);
        return new Promise<HTMLCanvasElement>((deliver) => setRendering({ job: ++jobs, project, sequence, time, deliver }));
      },
      (records) => sequenceThumbnailStore.setState({ thumbnails: records }),
      () => setRendering(null),
    );
    const unsubscribe = follow_project(store, (project) => thumbnails.update(project));
    return () => {
      unsubscribe();
      thumbnails.dispose();
      setRendering(null);
    };
  }, [store]);
  return rendering ? <ThumbnailRenderer key={rendering.job} {...rendering} /> : null;
}

// The whole sequence on one full-frame target without edge blend.
function ThumbnailRenderer({ project, sequence, time, deliver }: Rendering) {
  const targets = useMemo<ProjectionTarget[]>(
    () => [
      {
        id: `sequence-thumbnail-${sequence.id}`,
        name: sequence.name,
        enabled: true,
        sourceUv: unit_quad(),
        sourceQuad: uv_to_source_quad(unit_quad(), sequence),
        transform: rect_to_quad({ x: 0, y: 0, width: SEQUENCE_THUMBNAIL_WIDTH, height: SEQUENCE_THUMBNAIL_HEIGHT }),
        blend: default_edge_blend(),
      },
    ],
    [sequence],
  );
  return <ThumbnailFrameRenderer project={project} sequence={sequence} time={time} targets={targets} videoSourceScope="sequence-thumbnail" deliver={deliver} />;
}
