// A surface's thumbnail in the timeline's surface labels: the captured image
// (or why there is none) with the surface's fitted shape drawn over it,
// titled with the output the surface falls on.
import { quad_bounds, quad_points, type Rect } from "../project/geometry";
import { output_enabled, type Output, type Surface } from "../project/model";
import { fit_thumbnail_quad, THUMB_HEIGHT, THUMB_WIDTH, type SurfaceThumbnailState } from "./surface_thumbnails";
import { output_label } from "./ProjectionSelectionList";

export interface SurfaceThumbnailProps {
  surface: Surface;
  outputs: readonly Output[];
  selected: boolean;
  state: SurfaceThumbnailState | undefined;
}

const overlaps = (a: Rect, b: Rect) => Math.min(a.x + a.width, b.x + b.width) > Math.max(a.x, b.x) && Math.min(a.y + a.height, b.y + b.height) > Math.max(a.y, b.y);

/** The first enabled output whose rectangle overlaps the surface, else "Off output". */
export function surface_output_title(surface: Surface, outputs: readonly Output[]): string {
  const box = quad_bounds(surface.outputTransform);
  const index = outputs.findIndex((output) => output_enabled(output) && overlaps(quad_bounds(output.transform), box));
  return index < 0 ? "Off output" : output_label(outputs[index]!, index);
}

export function SurfaceThumbnail({ surface, outputs, selected, state }: SurfaceThumbnailProps) {
  const points = quad_points(fit_thumbnail_quad(surface.outputTransform))
    .map((point) => `${point.x},${point.y}`)
    .join(" ");
  return (
    <div className={`surface-thumb${selected ? " selected" : ""}`} aria-hidden="true" title={surface_output_title(surface, outputs)}>
      {state?.status === "ready" && state.dataUrl ? (
        <img className="surface-thumb-image" src={state.dataUrl} alt="" draggable={false} />
      ) : (
        <span className="surface-thumb-placeholder">{state?.status === "failed" ? "No preview" : "Loading"}</span>
      )}
      <svg className="surface-thumb-warp" viewBox={`0 0 ${THUMB_WIDTH} ${THUMB_HEIGHT}`} preserveAspectRatio="none">
        <polygon points={points} vectorEffect="non-scaling-stroke" />
      </svg>
      {state?.status === "failed" ? <span className="surface-thumb-status">failed</span> : null}
    </div>
  );
}
