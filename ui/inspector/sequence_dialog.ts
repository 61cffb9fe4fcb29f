// The sequence dialog's values: initial ones, the checks in order, and what
// confirming passes on.
import type { Sequence } from "../project/model";
import { round2 } from "../project/numbers";
import type { Translate } from "../i18n/translate";

export const SEQUENCE_SIZE_LIMITS = { min: 16, max: 16384 } as const;
export const SEQUENCE_FPS_LIMITS = { min: 1, max: 240 } as const;

export interface SequenceDialogValues {
  name: string;
  width: number;
  height: number;
  fps: number;
}

function two_digits(value: number): string {
  return String(value).padStart(2, "0");
}

export function initial_sequence_values(sequence: Sequence | undefined, now: Date = new Date()): SequenceDialogValues {
  if (sequence) return { name: sequence.name, width: sequence.width, height: sequence.height, fps: sequence.fps };
  return { name: `Sequence ${two_digits(now.getHours())}${two_digits(now.getMinutes())}`, width: 1920, height: 1080, fps: 30 };
}

function within(value: number, limits: { min: number; max: number }): boolean {
  return Number.isFinite(value) && value >= limits.min && value <= limits.max;
}

/** The first failed check's message, or null. */
export function sequence_dialog_error(values: SequenceDialogValues, t: Translate): string | null {
  if (values.name.trim() === "") return t("validation.nameRequired");
  if (!within(values.width, SEQUENCE_SIZE_LIMITS)) return t("validation.widthRange", SEQUENCE_SIZE_LIMITS.min, SEQUENCE_SIZE_LIMITS.max);
  if (!within(values.height, SEQUENCE_SIZE_LIMITS)) return t("validation.heightRange", SEQUENCE_SIZE_LIMITS.min, SEQUENCE_SIZE_LIMITS.max);
  if (!within(values.fps, SEQUENCE_FPS_LIMITS)) return t("validation.fpsRange", SEQUENCE_FPS_LIMITS.min, SEQUENCE_FPS_LIMITS.max);
  return null;
}

export function submitted_sequence_values(values: SequenceDialogValues): SequenceDialogValues {
  return { name: values.name.trim(), width: Math.round(values.width), height: Math.round(values.height), fps: round2(values.fps) };
}
