// A bake slot's frame, drawn by the output view hidden in the editor: the
// frame barrier holds the drawing until every video shows the slot's time.
import { useCallback } from "react";
import type { BakeViewProps } from "../bake_rules/bake_slot";
import { ProjectionOutputView } from "./ProjectionOutputView";

export function BakeOutputView({ slot, currentTime, onFrameRendered }: BakeViewProps) {
  const { project } = slot;
  // A bake view is always given a key: its frames come with their token.
  const deliver = useCallback((canvas: HTMLCanvasElement | null, key?: string) => {
    if (key !== undefined) onFrameRendered(canvas, key);
  }, [onFrameRendered]);
  return (
    <ProjectionOutputView
      currentTime={currentTime}
      bakeFrameToken={slot.bakeFrameToken}
      bakeSize={slot.size}
      videoSourceScope={slot.videoSourceScope}
      isPlaying={false}
      mediaItems={project.mediaItems}
      outputs={project.outputs}
      outputId={slot.outputId}
      outputQuality="full"
      sequence={slot.sequence}
      sequences={project.sequences}
      surfaces={project.surfaces}
      onFrameRendered={deliver}
    />
  );
}

/** The editor's render view for its bake slots. */
export const render_bake_output_view = (props: BakeViewProps) => <BakeOutputView {...props} />;
