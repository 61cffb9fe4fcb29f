// Corner selection on the stage: the marquee's hit test and how Shift and Alt
// combine a hit with what was selected. Screen pixels; pure.
import { apply_view, map_quad, QUAD_CORNERS, type Point, type Quad, type QuadCorner, type Rect, type ViewTransform } from "../project/geometry";

/** A marquee smaller than this on both sides is a click: it clears the surface selection. */
export const CLICK_MARQUEE_PX = 3;

export function marquee_rect(from: Point, to: Point): Rect {
  return { x: Math.min(from.x, to.x), y: Math.min(from.y, to.y), width: Math.abs(to.x - from.x), height: Math.abs(to.y - from.y) };
}

export function is_click_marquee(rect: Rect): boolean {
  return rect.width < CLICK_MARQUEE_PX && rect.height < CLICK_MARQUEE_PX;
}

/** The corners of a canvas quad that lie inside a screen rectangle, borders included, in corner order. */
export function corners_in_marquee(quad: Quad, view: ViewTransform, rect: Rect): QuadCorner[] {
  const screen = map_quad(quad, (p) => apply_view(p, view));
  return QUAD_CORNERS.filter((corner) => {
    const p = screen[corner];
    return p.x >= rect.x && p.x <= rect.x + rect.width && p.y >= rect.y && p.y <= rect.y + rect.height;
  });
}

export interface MarqueeModifiers {
  shift: boolean;
  alt: boolean;
}

/** Alt removes the hit corners, Shift adds them, neither replaces the selection with them. */
export function combine_corner_selection(current: readonly QuadCorner[], hit: readonly QuadCorner[], modifiers: MarqueeModifiers): QuadCorner[] {
  if (modifiers.alt) return current.filter((corner) => !hit.includes(corner));
  if (modifiers.shift) return QUAD_CORNERS.filter((corner) => current.includes(corner) || hit.includes(corner));
  return QUAD_CORNERS.filter((corner) => hit.includes(corner));
}

export type SurfaceCorners = Readonly<Record<string, readonly QuadCorner[]>>;

/** The same rule over several surfaces; a surface left without corners is dropped. */
export function combine_surface_corners(current: SurfaceCorners, hits: SurfaceCorners, modifiers: MarqueeModifiers): Record<string, QuadCorner[]> {
  const ids = modifiers.alt || modifiers.shift ? [...new Set([...Object.keys(current), ...Object.keys(hits)])] : Object.keys(hits);
  const next: Record<string, QuadCorner[]> = {};
  for (const id of ids) {
    const corners = modifiers.alt || modifiers.shift ? combine_corner_selection(current[id] ?? [], hits[id] ?? [], modifiers) : [...(hits[id] ?? [])];
    if (corners.length > 0) next[id] = corners;
  }
  return next;
}

/** Ctrl or meta on a corner: in or out of the selection. */
export function toggle_corner(current: readonly QuadCorner[], corner: QuadCorner): QuadCorner[] {
  return current.includes(corner) ? current.filter((c) => c !== corner) : QUAD_CORNERS.filter((c) => c === corner || current.includes(c));
}
