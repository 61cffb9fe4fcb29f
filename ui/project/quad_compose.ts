// Corner-offset composition of clip, layer and sequence quads. No perspective:
// each corner is moved by the offsets of the same corner.
import { map_quad, sequence_base_quad, type Quad, type SizedSequence } from "./geometry";

interface TransformedSequence extends SizedSequence {
  transform: Quad;
}

export function compose_layer_quad(sequence: TransformedSequence, layer: { transform: Quad }, quad: Quad): Quad {
  const base = sequence_base_quad(sequence);
  return map_quad(quad, (p, corner) => ({
    x: p.x + (layer.transform[corner].x - base[corner].x) + (sequence.transform[corner].x - base[corner].x),
    y: p.y + (layer.transform[corner].y - base[corner].y) + (sequence.transform[corner].y - base[corner].y),
  }));
}

/** A quad inside a nested sequence, moved by its parent clip's corner offsets. */
export function compose_nested_quad(quad: Quad, parentClipQuad: Quad, nestedSequence: SizedSequence): Quad {
  const base = sequence_base_quad(nestedSequence);
  return map_quad(quad, (p, corner) => ({
    x: p.x + (parentClipQuad[corner].x - base[corner].x),
    y: p.y + (parentClipQuad[corner].y - base[corner].y),
  }));
}

/** A layer's quad as shown: moved by its sequence's own offsets. */
export function compose_layer_display_quad(sequence: TransformedSequence, layerQuad: Quad): Quad {
  const base = sequence_base_quad(sequence);
  return map_quad(layerQuad, (p, corner) => ({
    x: p.x + sequence.transform[corner].x - base[corner].x,
    y: p.y + sequence.transform[corner].y - base[corner].y,
  }));
}
