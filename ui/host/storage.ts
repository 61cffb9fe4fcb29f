// The front end's settings and small user lists in the webview's local
// storage, shared by every window. Reading never fails: a missing,
// unparsable or invalid value gives the default.
import { is_record, new_id } from "../project/numbers";
import { native_runtime_available } from "./host";

export const STORAGE_KEYS = {
  locale: "qiro.locale",
  localePreference: "qiro.locale.preference",
  startupDiagnostics: "qiro.startupDiagnostics",
  recentProjects: "qiro.recentProjects.v1",
  favoriteTextFonts: "qiro.favoriteTextFonts.v1",
  userParticlePresets: "qiro.userParticlePresets.v1",
  decoderCacheGb: "qiro.decoderCacheGb",
  useNativeEngine: "qiro.useNativeEngine",
  webmAlphaNativeSource: "qiro.webmAlphaNativeSource",
  enableNativeWebmAlphaOutput: "qiro.enableNativeWebmAlphaOutput",
  outputQuality: "qiro.outputQuality",
  editorPreviewMode: "qiro.editorPreviewMode",
  throttleEditorPreview: "qiro.throttleEditorPreview",
  projectionOutputSnapshot: "qiro.projectionOutput.v1",
  outputBakeParallelism: "qiro.outputBakeParallelism",
  openProjectPath: "qiro.openProjectPath",
  openOutputWindows: "qiro.openOutputWindows",
  outputBakeProfile: "outputBakeProfile",
} as const;

function storage(): Storage | undefined {
  if (typeof window === "undefined") return undefined;
  try {
    return window.localStorage ?? undefined;
  } catch {
    return undefined; // storage refused by the browser
  }
}

export function read_storage_text(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// A full or refused storage loses the value; the page goes on. Answers
// whether the value was stored.
export function write_storage_text(key: string, value: string): boolean {
  try {
    storage()?.setItem(key, value);
    return true;
  } catch (error) {
    console.warn(`Failed to store ${key}:`, error);
    return false;
  }
}

// The parsed JSON value, or undefined when absent or unparsable.
export function read_storage_json(key: string): unknown {
  const text = read_storage_text(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function write_storage_json(key: string, value: unknown): void {
  write_storage_text(key, JSON.stringify(value));
}

function read_array(key: string): unknown[] {
  const value = read_storage_json(key);
  return Array.isArray(value) ? value : [];
}

// Favourite font families.

export function read_favorite_fonts(): string[] {
  return read_array(STORAGE_KEYS.favoriteTextFonts).filter(
    (name): name is string => typeof name === "string" && name.trim() !== "",
  );
}

export function write_favorite_fonts(fonts: string[]): void {
  write_storage_json(STORAGE_KEYS.favoriteTextFonts, fonts);
}

// User particle presets.

export interface UserParticlePreset {
  id: string;
  name: string;
  values: Record<string, unknown>;
}

function is_user_particle_preset(value: unknown): value is UserParticlePreset {
  return is_record(value) && typeof value.id === "string" && typeof value.name === "string" && is_record(value.values);
}

export function read_user_particle_presets(): UserParticlePreset[] {
  return read_array(STORAGE_KEYS.userParticlePresets).filter(is_user_particle_preset);
}

export function write_user_particle_presets(presets: UserParticlePreset[]): void {
  write_storage_json(STORAGE_KEYS.userParticlePresets, presets);
}

// A preset of the same name is replaced; the new one goes last. An empty
// name (after trimming) changes nothing and gives null.
export function save_user_particle_preset(
  presets: UserParticlePreset[],
  name: string,
  values: Record<string, unknown>,
): UserParticlePreset[] | null {
  const trimmed = name.trim();
  if (trimmed === "") return null;
  const next = [...presets.filter((preset) => preset.name !== trimmed), { id: new_id(), name: trimmed, values }];
  write_user_particle_presets(next);
  return next;
}

export function delete_user_particle_preset(presets: UserParticlePreset[], id: string): UserParticlePreset[] {
  const next = presets.filter((preset) => preset.id !== id);
  write_user_particle_presets(next);
  return next;
}

// Decoder cache size in GB.

export const MIN_DECODER_CACHE_GB = 0.5;
export const MAX_DECODER_CACHE_GB = 2;

export function clamp_decoder_cache_gb(value: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return MIN_DECODER_CACHE_GB;
  return Math.min(MAX_DECODER_CACHE_GB, Math.max(MIN_DECODER_CACHE_GB, value));
}

// The stored size (its leading decimal number, clamped), or null when none
// is stored.
export function read_stored_decoder_cache_gb(): number | null {
  const text = read_storage_text(STORAGE_KEYS.decoderCacheGb);
  return text === null ? null : clamp_decoder_cache_gb(Number.parseFloat(text));
}

export function write_decoder_cache_gb(gb: number): void {
  write_storage_text(STORAGE_KEYS.decoderCacheGb, String(gb));
}

// Engine and output settings.

export function read_use_native_engine(hostAvailable: boolean = native_runtime_available()): boolean {
  if (!hostAvailable) return false;
  const text = read_storage_text(STORAGE_KEYS.useNativeEngine);
  return text === null || text === "1";
}

export function write_use_native_engine(on: boolean): void {
  write_storage_text(STORAGE_KEYS.useNativeEngine, on ? "1" : "0");
}

export type WebmAlphaNativeSource = "webm" | "hap";

export function read_webm_alpha_native_source(): WebmAlphaNativeSource {
  return read_storage_text(STORAGE_KEYS.webmAlphaNativeSource) === "webm" ? "webm" : "hap";
}

export function write_webm_alpha_native_source(source: WebmAlphaNativeSource): void {
  write_storage_text(STORAGE_KEYS.webmAlphaNativeSource, source);
}

export function read_native_webm_alpha_output_enabled(): boolean {
  return read_storage_text(STORAGE_KEYS.enableNativeWebmAlphaOutput) !== "0";
}

export const OUTPUT_QUALITIES = ["full", "720p", "360p", "240p"] as const;
export type OutputQuality = (typeof OUTPUT_QUALITIES)[number];

export function read_output_quality(): OutputQuality {
  const text = read_storage_text(STORAGE_KEYS.outputQuality);
  return (OUTPUT_QUALITIES as readonly string[]).includes(text ?? "") ? (text as OutputQuality) : "full";
}

export function write_output_quality(quality: OutputQuality): void {
  write_storage_text(STORAGE_KEYS.outputQuality, quality);
}

export const EDITOR_PREVIEW_MODES = ["normal", "fps-limit", "quality-limit", "freeze"] as const;
export type EditorPreviewMode = (typeof EDITOR_PREVIEW_MODES)[number];

export function read_editor_preview_mode(): EditorPreviewMode {
  const text = read_storage_text(STORAGE_KEYS.editorPreviewMode);
  if ((EDITOR_PREVIEW_MODES as readonly string[]).includes(text ?? "")) return text as EditorPreviewMode;
  return read_storage_text(STORAGE_KEYS.throttleEditorPreview) === "1" ? "fps-limit" : "freeze";
}

export function write_editor_preview_mode(mode: EditorPreviewMode): void {
  write_storage_text(STORAGE_KEYS.editorPreviewMode, mode);
}

export type BakeParallelism = 1 | 2;

export function read_bake_parallelism(): BakeParallelism {
  return read_storage_text(STORAGE_KEYS.outputBakeParallelism) === "2" ? 2 : 1;
}

export function write_bake_parallelism(parallelism: BakeParallelism): void {
  write_storage_text(STORAGE_KEYS.outputBakeParallelism, String(parallelism));
}

export function bake_profile_enabled(): boolean {
  return read_storage_text(STORAGE_KEYS.outputBakeProfile) === "1";
}

export function read_startup_diagnostics_enabled(): boolean {
  return read_storage_text(STORAGE_KEYS.startupDiagnostics) === "1";
}

// The last full snapshot the editor sent to the output windows.
export function read_projection_output_snapshot(): unknown {
  return read_storage_json(STORAGE_KEYS.projectionOutputSnapshot);
}

export function write_projection_output_snapshot(snapshot: unknown): void {
  // An output window opened next reads what is stored: better nothing than an older show.
  if (write_storage_text(STORAGE_KEYS.projectionOutputSnapshot, JSON.stringify(snapshot))) return;
  try {
    storage()?.removeItem(STORAGE_KEYS.projectionOutputSnapshot);
  } catch {
    // storage refused altogether: nothing is read from it either
  }
}
