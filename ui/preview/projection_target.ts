// A surface prepared for drawing, and the conversions of its source area.
import type { EdgeBlend, Sequence, Surface } from "../project/model";
import { map_quad, sequence_aspect, type Quad } from "../project/geometry";

export interface ProjectionTarget {
  id: string;
  name: string;
  enabled: boolean;
  sourceUv: Quad;
  sourceSequenceId?: string;
  /** The source area in the source sequence's base-quad units. */
  sourceQuad: Quad;
  /** The surface's placement on the canvas. */
  transform: Quad;
  blend: EdgeBlend;
}

export function uv_to_source_quad(uv: Quad, sequence: Pick<Sequence, "width" | "height">): Quad {
  const aspect = sequence_aspect(sequence);
  return map_quad(uv, (p) => ({ x: p.x * aspect, y: p.y }));
}

export function source_quad_to_uv(quad: Quad, sequence: Pick<Sequence, "width" | "height">): Quad {
  const aspect = sequence_aspect(sequence) || 1;
  return map_quad(quad, (p) => ({ x: p.x / aspect, y: p.y }));
}

export function projection_target(surface: Surface, sequence: Pick<Sequence, "width" | "height">): ProjectionTarget {
  const target: ProjectionTarget = {
    id: surface.id,
    name: surface.name,
    enabled: surface.enabled,
    sourceUv: surface.sourceUv,
    sourceQuad: uv_to_source_quad(surface.sourceUv, sequence),
    transform: surface.outputTransform,
    blend: surface.blend,
  };
  if (surface.sourceSequenceId !== undefined) target.sourceSequenceId = surface.sourceSequenceId;
  return target;
}
