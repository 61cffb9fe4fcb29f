// Output records: patches, shapes and their displays.
import { quad_bounds, rect_to_quad, rects_overlap, type Quad, type Rect } from "./geometry";
import { output_enabled, type DisplayInfo, type Output, type Project, type Surface } from "./model";
import { normalize_aspect_ratio } from "./normalize";
import { round6 } from "./numbers";

export function quad_aspect_ratio(quad: Quad): number {
  const bounds = quad_bounds(quad);
  return normalize_aspect_ratio(bounds.width / Math.max(1e-6, bounds.height));
}

/**
 * The enabled surfaces an output rectangle shows: those overlapping it, or
 * every enabled one when none does or there is no rectangle.
 */
export function surfaces_shown_on(surfaces: readonly Surface[], rect: Rect | null): Surface[] {
  const enabled = surfaces.filter((surface) => surface.enabled);
  if (!rect) return enabled;
  const overlapping = enabled.filter((surface) => rects_overlap(quad_bounds(surface.outputTransform), rect));
  return overlapping.length > 0 ? overlapping : enabled;
}

/** Keeps the centre and height (at least 1) and takes the width from the ratio. */
export function reshape_output_transform(quad: Quad, ratio: number): Quad {
  const bounds = quad_bounds(quad);
  const height = Math.max(1, bounds.height);
  const width = round6(height * ratio);
  const cx = bounds.x + bounds.width / 2;
  const cy = bounds.y + bounds.height / 2;
  const rect = { x: cx - width / 2, y: cy - height / 2, width, height };
  const quadOut = rect_to_quad(rect);
  return {
    topLeft: { x: round6(quadOut.topLeft.x), y: round6(quadOut.topLeft.y) },
    topRight: { x: round6(quadOut.topRight.x), y: round6(quadOut.topRight.y) },
    bottomRight: { x: round6(quadOut.bottomRight.x), y: round6(quadOut.bottomRight.y) },
    bottomLeft: { x: round6(quadOut.bottomLeft.x), y: round6(quadOut.bottomLeft.y) },
  };
}

export function apply_output_patch(output: Output, patch: Partial<Output>): Output {
  if (patch.aspectRatio === undefined) return { ...output, ...patch };
  const aspectRatio = normalize_aspect_ratio(patch.aspectRatio);
  return {
    ...output,
    ...patch,
    aspectRatio,
    transform: patch.transform ?? reshape_output_transform(output.transform, aspectRatio),
  };
}

export function first_unassigned_display(project: Project, displays: readonly DisplayInfo[]): DisplayInfo | undefined {
  const used = new Set(project.outputs.map((output) => output.displayId));
  return displays.find((display) => !used.has(display.id));
}

export function projection_display_ids(project: Project, displays: readonly DisplayInfo[]): string[] {
  if (displays.length === 0) return [];
  const connected = new Set(displays.map((display) => display.id));
  const ids: string[] = [];
  for (const output of project.outputs) {
    if (!output_enabled(output) || output.displayId === undefined || !connected.has(output.displayId)) continue;
    if (!ids.includes(output.displayId)) ids.push(output.displayId);
  }
  return ids.length > 0 ? ids : [displays[0]!.id];
}

export function projection_toggle_title(project: Project, displays: readonly DisplayInfo[]): string {
  const ids = projection_display_ids(project, displays);
  if (ids.length === 0) return "No display available";
  const names = ids.map((id) => displays.find((display) => display.id === id)?.name ?? id);
  return `Toggle projection output: ${names.join(", ")}`;
}

export function display_label(display: DisplayInfo): string {
  let label = display.name.replace(/^\\\\\.\\/, "");
  if (Number.isFinite(display.width) && Number.isFinite(display.height)) label += ` - ${display.width}x${display.height}`;
  if (display.isPrimary) label += " (Primary)";
  return label;
}

export interface RatioChoice {
  label: string;
  ratio: number;
}

const RATIO_PRESETS: readonly [number, number][] = [[1, 1], [4, 3], [3, 2], [16, 9], [16, 10], [21, 9]];

export function display_ratio_choices(display: DisplayInfo | undefined): RatioChoice[] {
  const choices = RATIO_PRESETS.map(([w, h]) => ({ label: `${w}:${h}`, ratio: w / h }));
  if (display && display.width > 0 && display.height > 0) {
    const ratio = round6(display.width / display.height);
    if (!choices.some((choice) => Math.abs(choice.ratio - ratio) <= 1e-6)) {
      choices.push({ label: `${display.width}:${display.height}`, ratio });
    }
  }
  return choices;
}

/** The label the host gives the output window on a display: its key with every character but ASCII letters and digits as "-". */
export function projection_window_label(displayId: string): string {
  return `projection-output-${displayId.replace(/[^A-Za-z0-9]/g, "-")}`;
}

/** The output an output window shows, as the engine picks it: the enabled output on its display, else the first enabled one. */
export function output_of_window(outputs: readonly Output[], label: string): Output | undefined {
  const enabled = outputs.filter(output_enabled);
  return enabled.find((output) => output.displayId !== undefined && projection_window_label(output.displayId) === label) ?? enabled[0];
}
