// Particle presets and the controls that change a particle clip.
import { sequence_base_quad } from "./geometry";
import {
  clip_opacity,
  type ParticleBlendMode,
  type ParticleClip,
  type ParticleEmitterType,
  type ParticleForceType,
  type ParticlePreset,
  type ParticleRenderMode,
  type Sequence,
} from "./model";
import { clamp, HEX_COLOR, is_finite_number, new_id, round2, round6 } from "./numbers";

export const PARTICLE_PRESETS: readonly ParticlePreset[] = ["spark", "dust", "embers", "stars"];
export const PARTICLE_BLEND_MODES: readonly ParticleBlendMode[] = ["normal", "add", "screen"];
export const PARTICLE_RENDER_MODES: readonly ParticleRenderMode[] = ["points", "softSprites", "streaks"];
export const PARTICLE_EMITTER_TYPES: readonly ParticleEmitterType[] = ["point", "rect"];
export const PARTICLE_FORCE_TYPES: readonly ParticleForceType[] = ["none", "radial", "vortex", "turbulence"];
export const MAX_PARTICLE_SEED = 2147483647;

interface PresetRow {
  blendMode: ParticleBlendMode;
  renderMode: ParticleRenderMode;
  emitterType: ParticleEmitterType;
  rate: number;
  lifetime: number;
  size: number;
  speed: number;
  spread: number;
  gravity: number;
  drag: number;
  alphaPower: number;
  sizeEndScale: number;
  forceType: ParticleForceType;
  forceStrength: number;
  colorStart: string;
  colorEnd: string;
}

const PRESET_ROWS: Record<ParticlePreset, PresetRow> = {
  spark: {
    blendMode: "add", renderMode: "streaks", emitterType: "point", rate: 80, lifetime: 1.2, size: 15, speed: 420,
    spread: 360, gravity: 1000, drag: 0.12, alphaPower: 1.7, sizeEndScale: 0.2, forceType: "none", forceStrength: 0,
    colorStart: "#ffd37a", colorEnd: "#ffffff",
  },
  dust: {
    blendMode: "screen", renderMode: "softSprites", emitterType: "rect", rate: 36, lifetime: 4, size: 9, speed: 54,
    spread: 45, gravity: 0, drag: 0.04, alphaPower: 1, sizeEndScale: 0.2, forceType: "none", forceStrength: 0,
    colorStart: "#d8e6ff", colorEnd: "#7aa7ff",
  },
  embers: {
    blendMode: "add", renderMode: "softSprites", emitterType: "point", rate: 80, lifetime: 2.6, size: 15, speed: 420,
    spread: 80, gravity: -54, drag: 0.04, alphaPower: 1, sizeEndScale: 0.35, forceType: "vortex", forceStrength: 108,
    colorStart: "#ffd37a", colorEnd: "#ff5a1f",
  },
  stars: {
    blendMode: "add", renderMode: "softSprites", emitterType: "rect", rate: 24, lifetime: 4, size: 6, speed: 12,
    spread: 360, gravity: 0, drag: 0.04, alphaPower: 1, sizeEndScale: 1, forceType: "radial", forceStrength: -24,
    colorStart: "#f8fbff", colorEnd: "#7aa7ff",
  },
};

export function is_particle_preset(value: unknown): value is ParticlePreset {
  return typeof value === "string" && (PARTICLE_PRESETS as readonly string[]).includes(value);
}

export function particle_preset_name(preset: ParticlePreset): string {
  return `${preset.charAt(0).toUpperCase()}${preset.slice(1)} Particles`;
}

/** A new clip's emitter covers the whole frame, in sequence pixels. */
export function whole_frame_emitter(sequence: Pick<Sequence, "width" | "height">, type: ParticleEmitterType, rate: number) {
  return {
    type,
    x: round6(sequence.width / 2),
    y: round6(sequence.height / 2),
    width: sequence.width,
    height: sequence.height,
    rate,
  };
}

export function create_particle_clip(sequence: Sequence, preset: ParticlePreset = "spark", start = 0): ParticleClip {
  const row = PRESET_ROWS[is_particle_preset(preset) ? preset : "spark"];
  return {
    id: new_id(),
    type: "particle",
    name: particle_preset_name(preset),
    start: Math.max(0, round2(is_finite_number(start) ? start : 0)),
    duration: 6,
    sourceIn: 0,
    selected: false,
    transform: sequence_base_quad(sequence),
    opacity: 1,
    preset,
    blendMode: row.blendMode,
    renderMode: row.renderMode,
    seed: Math.floor(Math.random() * 1e9),
    emitter: whole_frame_emitter(sequence, row.emitterType, row.rate),
    particle: {
      lifetime: row.lifetime,
      size: row.size,
      speed: row.speed,
      spread: row.spread,
      gravity: row.gravity,
      drag: row.drag,
      alphaPower: row.alphaPower,
      sizeEndScale: row.sizeEndScale,
    },
    force: { type: row.forceType, strength: row.forceStrength },
    color: { start: row.colorStart, end: row.colorEnd },
  };
}

export interface ParticlePresetValues {
  preset: ParticlePreset;
  seed: number;
  blendMode: ParticleBlendMode;
  renderMode: ParticleRenderMode;
  emitterType: ParticleEmitterType;
  forceType: ParticleForceType;
  forceStrength: number;
  emitterRate: number;
  lifetime: number;
  size: number;
  speed: number;
  spread: number;
  gravity: number;
  drag: number;
  alphaPower: number;
  sizeEndScale: number;
  colorStart: string;
  colorEnd: string;
}

export type ParticleControlsPatch = Partial<ParticlePresetValues>;

export function particle_preset_values(clip: ParticleClip): ParticlePresetValues {
  return {
    preset: clip.preset,
    seed: clip.seed,
    blendMode: clip.blendMode,
    renderMode: clip.renderMode,
    emitterType: clip.emitter.type,
    forceType: clip.force?.type ?? "none",
    forceStrength: clip.force?.strength ?? 0,
    emitterRate: clip.emitter.rate,
    lifetime: clip.particle.lifetime,
    size: clip.particle.size,
    speed: clip.particle.speed,
    spread: clip.particle.spread,
    gravity: clip.particle.gravity,
    drag: clip.particle.drag,
    alphaPower: clip.particle.alphaPower ?? 1,
    sizeEndScale: clip.particle.sizeEndScale ?? 0.2,
    colorStart: clip.color.start,
    colorEnd: clip.color.end,
  };
}

type NumericControl = { min: number; max: number; decimals: number };
const NUMERIC_CONTROLS = {
  emitterRate: { min: 0, max: 1000, decimals: 2 },
  forceStrength: { min: -2000, max: 2000, decimals: 2 },
  lifetime: { min: 0.05, max: 60, decimals: 2 },
  size: { min: 0.1, max: 512, decimals: 2 },
  speed: { min: 0, max: 5000, decimals: 2 },
  spread: { min: 0, max: 360, decimals: 2 },
  gravity: { min: -5000, max: 5000, decimals: 2 },
  drag: { min: 0, max: 1, decimals: 3 },
  alphaPower: { min: 0.1, max: 8, decimals: 2 },
  sizeEndScale: { min: 0, max: 4, decimals: 2 },
} satisfies Record<string, NumericControl>;

/** Clamped and rounded control value; a non-finite number keeps the current one. */
export function particle_control_value(key: keyof typeof NUMERIC_CONTROLS, value: unknown, current: number): number {
  if (!is_finite_number(value)) return current;
  const { min, max, decimals } = NUMERIC_CONTROLS[key];
  return Number(clamp(value, min, max).toFixed(decimals));
}

function one_of<T extends string>(values: readonly T[], value: unknown, current: T): T {
  return typeof value === "string" && (values as readonly string[]).includes(value) ? (value as T) : current;
}

function color_or(value: unknown, current: string): string {
  if (typeof value !== "string") return current;
  const trimmed = value.trim();
  return HEX_COLOR.test(trimmed) ? trimmed : current;
}

export function apply_particle_controls(
  clip: ParticleClip,
  patch: ParticleControlsPatch | undefined,
  sequence: Sequence | undefined,
): ParticleClip {
  if (!patch) return clip;
  let base = clip;
  if (patch.preset !== undefined && is_particle_preset(patch.preset) && sequence) {
    const rebuilt = create_particle_clip(sequence, patch.preset, clip.start);
    base = {
      ...rebuilt,
      id: clip.id,
      start: clip.start,
      duration: clip.duration,
      sourceIn: clip.sourceIn,
      selected: clip.selected,
      transform: clip.transform,
      opacity: clip_opacity(clip),
      seed: clip.seed,
    };
  }
  const current = particle_preset_values(base);
  const seed = is_finite_number(patch.seed) ? clamp(Math.round(patch.seed), 0, MAX_PARTICLE_SEED) : current.seed;
  const number = (key: keyof typeof NUMERIC_CONTROLS) => particle_control_value(key, patch[key], current[key]);
  const next: ParticleClip = {
    ...base,
    preset: one_of(PARTICLE_PRESETS, patch.preset, base.preset),
    seed,
    blendMode: one_of(PARTICLE_BLEND_MODES, patch.blendMode, base.blendMode),
    renderMode: one_of(PARTICLE_RENDER_MODES, patch.renderMode, base.renderMode),
    emitter: {
      ...base.emitter,
      type: one_of(PARTICLE_EMITTER_TYPES, patch.emitterType, base.emitter.type),
      rate: number("emitterRate"),
    },
    particle: {
      ...base.particle,
      lifetime: number("lifetime"),
      size: number("size"),
      speed: number("speed"),
      spread: number("spread"),
      gravity: number("gravity"),
      drag: number("drag"),
      alphaPower: patch.alphaPower === undefined ? base.particle.alphaPower : number("alphaPower"),
      sizeEndScale: patch.sizeEndScale === undefined ? base.particle.sizeEndScale : number("sizeEndScale"),
    },
    force:
      patch.forceType === undefined && patch.forceStrength === undefined
        ? base.force
        : { type: one_of(PARTICLE_FORCE_TYPES, patch.forceType, current.forceType), strength: number("forceStrength") },
    color: { start: color_or(patch.colorStart, base.color.start), end: color_or(patch.colorEnd, base.color.end) },
  };
  if (base === clip && particle_values_equal(particle_preset_values(next), current) && same_force(clip, next)) return clip;
  return next;
}

function same_force(a: ParticleClip, b: ParticleClip): boolean {
  return a.force?.type === b.force?.type && a.force?.strength === b.force?.strength;
}

function particle_values_equal(a: ParticlePresetValues, b: ParticlePresetValues): boolean {
  return (Object.keys(a) as (keyof ParticlePresetValues)[]).every((key) => a[key] === b[key]);
}

/** Default per-field values of a preset, used to repair loaded clips. */
export function particle_preset_row(preset: ParticlePreset): Readonly<PresetRow> {
  return PRESET_ROWS[preset];
}
