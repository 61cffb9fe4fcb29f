// The stage's SVG layer: the sequence frame, the guides of outputs and
// surfaces, and the handles that edit the selection's quad or group, drawn
// through the view over the renderers.
import type { Output, Sequence, Surface } from "../project/model";
import { apply_view, QUAD_CORNERS, sequence_base_quad, type Quad, type QuadCorner, type ViewTransform } from "../project/geometry";
import { HANDLE_CORNER, group_box_quad, handle_position, type TransformHandle } from "./stage_sessions";
import type { StageEditing } from "./use_stage_editing";
import "./stage.css";

export interface StageOverlayProps {
  width: number;
  height: number;
  view: ViewTransform;
  editing: StageEditing;
  /** The sequence frame, shown unless the surfaces are projected (or in crop mode). */
  sequence: Sequence | null;
  showSequence: boolean;
  sequenceSelected: boolean;
  outputs: readonly Output[];
  selectedOutputIds: readonly string[];
  surfaces: readonly Surface[];
  selectedSurfaceIds: readonly string[];
  showOutputGuides: boolean;
  showSurfaceGuides: boolean;
  onSelectSequence?: () => void;
  /** The selection's own id: its quad is drawn as the primary one of a group. */
  primaryId: string;
}

const CORNER_RADIUS = 7;
const TRANSFORM_HANDLE_RADIUS = 6;

function screen_points(quad: Quad, view: ViewTransform): string {
  return QUAD_CORNERS.map((corner) => {
    const p = apply_view(quad[corner], view);
    return `${p.x},${p.y}`;
  }).join(" ");
}

function CornerHandle(props: {
  quad: Quad;
  corner: QuadCorner;
  view: ViewTransform;
  selected: boolean;
  outputSelected?: boolean;
  surfaceId?: string;
  onPointerDown(event: React.PointerEvent): void;
  onContextMenu?(event: React.MouseEvent): void;
}) {
  const p = apply_view(props.quad[props.corner], props.view);
  return (
    <circle
      className={`quad-handle${props.selected ? " selected" : ""}${props.outputSelected ? " output-selected" : ""}`}
      data-corner={props.corner}
      data-surface-id={props.surfaceId}
      cx={p.x}
      cy={p.y}
      r={CORNER_RADIUS}
      aria-label={`${props.corner} quad handle`}
      onPointerDown={props.onPointerDown}
      onContextMenu={props.onContextMenu}
    />
  );
}

function TransformHandleMark(props: { quad: Quad; handle: TransformHandle; view: ViewTransform; label: string; onPointerDown(event: React.PointerEvent): void }) {
  const corner = apply_view(props.quad[HANDLE_CORNER[props.handle]], props.view);
  const at = apply_view(handle_position(props.quad, props.handle, props.view.scale), props.view);
  return (
    <>
      <line className="quad-transform-handle-line" x1={corner.x} y1={corner.y} x2={at.x} y2={at.y} />
      <circle
        className={`quad-transform-handle ${props.handle}`}
        cx={at.x}
        cy={at.y}
        r={TRANSFORM_HANDLE_RADIUS}
        aria-label={props.label}
        onPointerDown={props.onPointerDown}
      />
    </>
  );
}

export function StageOverlay(props: StageOverlayProps) {
  const { view, editing, sequence } = props;
  const { target, group, targetQuad, base, isOutput } = editing;
  const grouped = group !== null;
  const selectedOutput = target?.selection.type === "output" ? target.selection.id : null;
  const selectedSurface = target?.selection.type === "projectionTarget" ? target.selection.id : null;
  const groupBox = group ? group_box_quad(group.members.map((m) => m.displayTransform ?? m.transform)) : null;
  const groupOutput = group?.kind === "output";

  return (
    <svg
      className="preview-svg"
      aria-label="Interactive preview canvas"
      width={props.width}
      height={props.height}
      onPointerDown={(event) => editing.backgroundDown(event, event.target === event.currentTarget)}
    >
      {props.showSequence && sequence && (
        <>
          <polygon className="preview-sequence-fill" points={screen_points(sequence_base_quad(sequence), view)} onPointerDown={(event) => {
            event.stopPropagation();
            editing.backgroundDown(event, false);
          }} />
          <polygon
            className={`preview-sequence-bounds${props.sequenceSelected ? " selected-shape" : ""}`}
            points={screen_points(sequence_base_quad(sequence), view)}
            onPointerDown={(event) => event.button === 0 && event.stopPropagation()}
            onClick={props.onSelectSequence}
          />
        </>
      )}
      {props.showOutputGuides &&
        props.outputs
          .filter((output) => grouped || output.id !== selectedOutput)
          .map((output) => (
            <polygon
              key={output.id}
              className={`preview-output-guide${props.selectedOutputIds.includes(output.id) ? " multi-selected" : ""}`}
              data-output-id={output.id}
              points={screen_points(output.transform, view)}
              onPointerDown={(event) => event.button === 0 && event.stopPropagation()}
              onClick={(event) => editing.outputGuideClick(event, output.id)}
            >
              <title>{output.name}</title>
            </polygon>
          ))}
      {props.showSurfaceGuides &&
        props.surfaces
          .filter((surface) => surface.enabled && (grouped || surface.id !== selectedSurface))
          .map((surface) => (
            <polygon
              key={surface.id}
              className={`preview-projection-guide${props.selectedSurfaceIds.includes(surface.id) ? " multi-selected" : ""}`}
              data-surface-id={surface.id}
              points={screen_points(surface.outputTransform, view)}
              onPointerDown={(event) => event.button === 0 && event.stopPropagation()}
              onClick={(event) => editing.surfaceGuideClick(event, surface.id)}
              onContextMenu={(event) => editing.surfaceGuideContextMenu(event, surface.id)}
            >
              <title>{surface.name}</title>
            </polygon>
          ))}
      {editing.cropOrigin && (
        <polygon className="preview-projection-origin" points={screen_points(editing.cropOrigin, view)}>
          <title>Surface crop area</title>
        </polygon>
      )}
      {target && targetQuad && base && (
        <>
          <polygon className="preview-quad-origin" points={screen_points(base, view)} onDoubleClick={editing.baseDoubleClick} />
          <polygon className={`preview-quad${isOutput ? " output-selected" : ""}`} points={screen_points(targetQuad, view)} />
          <polygon
            className="preview-quad-move-surface"
            points={screen_points(targetQuad, view)}
            onPointerDown={editing.moveDown}
            onContextMenu={editing.moveContextMenu}
          />
          {!isOutput && (
            <>
              <TransformHandleMark quad={targetQuad} handle="rotate" view={view} label="Rotate quad handle" onPointerDown={(event) => editing.handleDown(event, "rotate")} />
              <TransformHandleMark quad={targetQuad} handle="resize" view={view} label="Resize quad handle" onPointerDown={(event) => editing.handleDown(event, "resize")} />
            </>
          )}
          {QUAD_CORNERS.map((corner) => (
            <CornerHandle
              key={corner}
              quad={targetQuad}
              corner={corner}
              view={view}
              selected={editing.selectedCorners.includes(corner)}
              outputSelected={isOutput}
              onPointerDown={(event) => editing.cornerDown(event, corner)}
              onContextMenu={(event) => editing.cornerContextMenu(event, corner)}
            />
          ))}
        </>
      )}
      {group && groupBox && (
        <>
          <polygon className={`preview-group-bounds${groupOutput ? " output-selected" : ""}`} points={screen_points(groupBox, view)} />
          <polygon className="preview-group-move" points={screen_points(groupBox, view)} onPointerDown={(event) => editing.groupDown(event, "move")} />
          {editing.groupSurfaces.map((surface) => (
            <polygon
              key={surface.id}
              className={surface.id === props.primaryId ? "preview-quad" : "preview-quad-secondary"}
              points={screen_points(surface.outputTransform, view)}
            />
          ))}
          {!groupOutput && <TransformHandleMark quad={groupBox} handle="rotate" view={view} label="Rotate group handle" onPointerDown={(event) => editing.groupDown(event, "rotate")} />}
          <TransformHandleMark quad={groupBox} handle="resize" view={view} label="Resize group handle" onPointerDown={(event) => editing.groupDown(event, "resize")} />
          {editing.groupSurfaces.map((surface) =>
            QUAD_CORNERS.map((corner) => (
              <CornerHandle
                key={`${surface.id}:${corner}`}
                quad={surface.outputTransform}
                corner={corner}
                view={view}
                selected={editing.surfaceCorners[surface.id]?.includes(corner) ?? false}
                surfaceId={surface.id}
                onPointerDown={(event) => editing.surfaceCornerDown(event, surface.id, corner)}
              />
            )),
          )}
        </>
      )}
      {editing.marquee && (
        <rect className="preview-selection-box" x={editing.marquee.x} y={editing.marquee.y} width={editing.marquee.width} height={editing.marquee.height} />
      )}
    </svg>
  );
}
