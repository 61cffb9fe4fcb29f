// What the projection inspector shows and edits: its edit sets, the display
// choices and the aspect presets. Pure.
import { OUTPUT_SLOT_ASPECT } from "../project/factories";
import type { DisplayInfo, Output, Project, Sequence, Surface } from "../project/model";
import { clamp, round6 } from "../project/numbers";
import type { Selection } from "../project/selection";

const RATIO_TOLERANCE = 1e-6;

export interface AspectChoice {
  value: string;
  label: string;
  ratio: number;
}

export const ASPECT_PRESETS: readonly AspectChoice[] = [
  { value: "1:1", label: "1:1", ratio: 1 },
  { value: "4:3", label: "4:3", ratio: 4 / 3 },
  { value: "3:2", label: "3:2", ratio: 3 / 2 },
  { value: "16:9", label: "16:9", ratio: 16 / 9 },
  { value: "16:10", label: "16:10", ratio: 16 / 10 },
  { value: "21:9", label: "21:9", ratio: 21 / 9 },
];

export const CUSTOM_ASPECT = "custom";
const DISPLAY_ASPECT = "display";

export function inspected_output(project: Project, selection: Selection): Output | undefined {
  return selection.type === "output" ? project.outputs.find((output) => output.id === selection.id) : undefined;
}

export function inspected_surface(project: Project, selection: Selection): Surface | undefined {
  return selection.type === "projectionTarget" ? project.surfaces.find((surface) => surface.id === selection.id) : undefined;
}

/** The selected items that exist, in list order; else the inspected one. */
export function edit_set<T extends { id: string }>(items: readonly T[], selectedIds: readonly string[], inspected: T): T[] {
  const selected = items.filter((item) => selectedIds.includes(item.id));
  return selected.length > 0 ? selected : [inspected];
}

/** A display's name without a leading "\\.\" device prefix, its size and whether it is the primary one. */
export function display_label(display: DisplayInfo): string {
  const name = display.name.replace(/^\\\\\.\\/, "");
  const size = Number.isFinite(display.width) && Number.isFinite(display.height) ? ` - ${display.width}x${display.height}` : "";
  return `${name}${size}${display.isPrimary ? " (Primary)" : ""}`;
}

export function display_ratio(display: DisplayInfo | undefined): number | null {
  if (!display || !(display.width > 0) || !(display.height > 0)) return null;
  return round6(display.width / display.height);
}

const near = (a: number, b: number) => Math.abs(a - b) <= RATIO_TOLERANCE;

/** The presets, and the display's own ratio when no preset matches it. */
export function aspect_choices(display: DisplayInfo | undefined): AspectChoice[] {
  const ratio = display_ratio(display);
  if (ratio === null || ASPECT_PRESETS.some((preset) => near(preset.ratio, ratio))) return [...ASPECT_PRESETS];
  return [...ASPECT_PRESETS, { value: DISPLAY_ASPECT, label: `${display!.width}:${display!.height}`, ratio }];
}

export function shown_aspect_choice(aspect: number, choices: readonly AspectChoice[]): string {
  return choices.find((choice) => near(choice.ratio, aspect))?.value ?? CUSTOM_ASPECT;
}

/** The ratio field's value: the output's aspect within 0.1..10, 16/9 when it has none. */
export function shown_aspect_value(aspect: number): number {
  return Number.isFinite(aspect) ? clamp(aspect, 0.1, 10) : OUTPUT_SLOT_ASPECT;
}

/** The sequences whose name holds the trimmed search text, ignoring case. */
export function matching_sequences(sequences: readonly Sequence[], search: string): Sequence[] {
  const needle = search.trim().toLowerCase();
  return needle === "" ? [...sequences] : sequences.filter((sequence) => sequence.name.toLowerCase().includes(needle));
}
