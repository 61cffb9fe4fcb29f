// The editor's surface thumbnails: runs the thumbnail jobs for the project
// store's project, mounts the hidden renderer of the job being drawn, and
// keeps the results in a store the timeline's surface labels read.
import { useEffect, useMemo, useState } from "react";
import { sequence_thumbnail_time } from "../media/sequence_thumbnails";
import { ThumbnailFrameRenderer } from "../media/ThumbnailFrameRenderer";
import { projection_target } from "../preview/projection_target";
import { create_external_store } from "../project/external_store";
import type { Surface } from "../project/model";
import { follow_project, projectStore, type ProjectStore } from "../project/store";
import { useProjectStore, useStoreSelector } from "../project/use_project_store";
import { create_surface_thumbnails, fit_thumbnail_quad, type SurfaceThumbnailJob, type SurfaceThumbnailStates } from "./surface_thumbnails";
import { SurfaceThumbnail } from "./SurfaceThumbnail";

export const surfaceThumbnailStore = create_external_store<{ states: SurfaceThumbnailStates }>({ states: {} });

interface Rendering {
  job: SurfaceThumbnailJob;
  deliver(canvas: HTMLCanvasElement): void;
}

/** Mounted once, whatever the tab: draws one thumbnail at a time off screen. */
export function SurfaceThumbnails({ store = projectStore }: { store?: ProjectStore }) {
  const [rendering, setRendering] = useState<Rendering | null>(null);
  useEffect(() => {
    const thumbnails = create_surface_thumbnails({
      render: (job) => new Promise<HTMLCanvasElement>((deliver) => setRendering({ job, deliver })),
      settled: (job) => setRendering((current) => (current?.job === job ? null : current)),
      onChange: (states) => surfaceThumbnailStore.setState({ states }),
    });
    const unsubscribe = follow_project(store, (project) => thumbnails.update(project));
    return () => {
      unsubscribe();
      thumbnails.dispose();
      setRendering(null);
    };
  }, [store]);
  return rendering?.job.sequence ? <ThumbnailRenderer key={rendering.job.signature} {...rendering} /> : null;
}

// The job's sequence at its midpoint, drawn through the surface's shape
// fitted into the thumbnail.
function ThumbnailRenderer({ job, deliver }: Rendering) {
  const sequence = job.sequence!;
  const targets = useMemo(() => [{ ...projection_target(job.surface, sequence), transform: fit_thumbnail_quad(job.surface.outputTransform) }], [job, sequence]);
  return (
    <ThumbnailFrameRenderer
      project={job.project}
      sequence={sequence}
      time={sequence_thumbnail_time(sequence)}
      targets={targets}
      videoSourceScope="surface-thumbnail"
      deliver={deliver}
    />
  );
}

/** A surface label's thumbnail, read from the thumbnail store. */
export function EditorSurfaceThumbnail({ surface, selected }: { surface: Surface; selected: boolean }) {
  const outputs = useProjectStore((state) => state.project.outputs);
  const state = useStoreSelector(surfaceThumbnailStore, (current) => current.states[surface.id]);
  return <SurfaceThumbnail surface={surface} outputs={outputs} selected={selected} state={state} />;
}
