// What an ffprobe report says about a media file: duration, size, frame rate,
// audio, alpha and HAP kind. The report is read as ffprobe prints it; members
// that are missing simply leave the record's members absent.
import type { AlphaMode, NativeOptimizedKind, NativeOptimizedStatus } from "../project/model";
import { invoke } from "../host/host";

export interface ProbeStream {
  codec_type?: string;
  codec_name?: string;
  profile?: string;
  codec_tag_string?: string;
  pix_fmt?: string;
  width?: number;
  height?: number;
  duration?: string | number;
  avg_frame_rate?: string;
  r_frame_rate?: string;
  side_data_list?: { rotation?: number | string }[];
  tags?: { rotate?: string | number; alpha_mode?: string };
}

export interface ProbeReport {
  streams?: ProbeStream[];
  format?: { duration?: string | number; format_name?: string };
}

export interface MediaMetadata {
  duration?: number;
  fps?: number;
  hasAlpha?: boolean;
  alphaMode?: Extract<AlphaMode, "unknown" | "none">;
  alphaWarning?: string;
  hasAudio: boolean;
  width?: number;
  height?: number;
  nativeOptimizedKind?: NativeOptimizedKind;
  nativeOptimizedStatus?: NativeOptimizedStatus;
  isProRes4444?: boolean;
  bitDepth?: number;
}

const lower = (text: string | undefined) => (text ?? "").toLowerCase();

function number_of(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value);
  return Number.NaN;
}

function extension_of(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
}

export function is_alpha_pixel_format(format: string | undefined): boolean {
  const f = lower(format);
  if (f === "") return false;
  return f.startsWith("yuva") || ["rgba", "argb", "bgra", "abgr", "gbra"].some((part) => f.includes(part));
}

export function orient_stream_size(stream: ProbeStream): { width?: number; height?: number } {
  const { width, height } = stream;
  const fromSide = (stream.side_data_list ?? []).map((entry) => number_of(entry.rotation)).find(Number.isFinite);
  const fromTag = number_of(stream.tags?.rotate);
  const rotation = fromSide ?? (Number.isFinite(fromTag) ? fromTag : undefined);
  if (width && height && rotation !== undefined && Math.abs(rotation) % 180 === 90) return { width: height, height: width };
  return { width, height };
}

export function hap_kind_of_stream(stream: ProbeStream | undefined): NativeOptimizedKind {
  if (!stream || lower(stream.codec_name) !== "hap") return "none";
  const profile = lower(stream.profile);
  const tag = lower(stream.codec_tag_string);
  const alpha = profile.includes("alpha") || tag.includes("hap5") || tag.includes("hapa");
  const q = profile.includes("hap q") || tag.includes("hapq");
  const r = profile.includes("hap r") || tag.includes("hapr");
  if (alpha && q) return "hap-q-alpha";
  if (alpha) return "hap-alpha";
  if (q) return "hap-q";
  if (r) return "hap-r";
  return "hap";
}

export function is_prores_4444(stream: ProbeStream | undefined): boolean {
  if (!stream || lower(stream.codec_name) !== "prores") return false;
  const tag = lower(stream.codec_tag_string);
  return lower(stream.profile).includes("4444") || tag === "ap4h" || tag === "ap4x";
}

export function stream_alpha_from_metadata(stream: ProbeStream): boolean {
  const kind = hap_kind_of_stream(stream);
  return (
    is_alpha_pixel_format(stream.pix_fmt) ||
    stream.tags?.alpha_mode === "1" ||
    is_prores_4444(stream) ||
    kind === "hap-alpha" ||
    kind === "hap-q-alpha"
  );
}

const KNOWN_EXTENSIONS = ["mp4", "mov", "m4v", "webm", "mkv", "avi"];

/**
 * The container name, where the file's own extension does not already say
 * what it is: ffprobe names every MP4 "mov,mp4,...", which must not make an
 * MP4 count as a MOV.
 */
function container_hint(formatName: string | undefined, path: string): string {
  return KNOWN_EXTENSIONS.includes(extension_of(path)) ? "" : lower(formatName);
}

/** Whether a video without alpha in its metadata may still carry it in its frames. */
export function needs_alpha_probe(stream: ProbeStream, formatName: string | undefined, path: string): boolean {
  const codec = lower(stream.codec_name);
  const format = container_hint(formatName, path);
  return (
    codec === "prores" ||
    codec === "hap" ||
    lower(stream.profile).includes("alpha") ||
    lower(stream.codec_tag_string).includes("alpha") ||
    format.includes("mov") ||
    format.includes("matroska") ||
    ["mov", "m4v", "webm", "mkv"].includes(extension_of(path))
  );
}

export function parse_frame_rate(text: string | undefined): number | undefined {
  if (text === undefined) return undefined;
  const [numText, denText] = text.split("/");
  const num = Number(numText);
  const den = denText === undefined ? 1 : Number(denText);
  if (!Number.isFinite(num) || !Number.isFinite(den) || den === 0) return undefined;
  const rate = Number((num / den).toFixed(2));
  return Number.isFinite(rate) && rate > 0 ? rate : undefined;
}

export function bit_depth_of(format: string | undefined): number {
  const f = lower(format);
  if (f.includes("10")) return 10;
  if (f.includes("12")) return 12;
  return 8;
}

export function alpha_warning_text(stream: ProbeStream, formatName: string | undefined, path: string): string | undefined {
  const codec = lower(stream.codec_name);
  const profile = lower(stream.profile);
  const pixel = lower(stream.pix_fmt);
  const extension = extension_of(path);
  const movLike = extension === "mov" || extension === "m4v" || container_hint(formatName, path).includes("mov");
  if (codec === "prores" && !is_prores_4444(stream)) {
    const parts = [stream.profile, stream.pix_fmt].filter((part): part is string => typeof part === "string" && part !== "");
    const detail = parts.length > 0 ? ` (${parts.join(" / ")})` : "";
    return `No alpha detected${detail}. ProRes 422/HQ/LT/Proxy media is opaque; use ProRes 4444 for alpha.`;
  }
  if (movLike && !is_alpha_pixel_format(stream.pix_fmt)) {
    return "No alpha-capable pixel format detected in this MOV; MOV files are opaque unless encoded with an alpha format such as ProRes 4444.";
  }
  if (profile.includes("422") || pixel.includes("yuv422")) {
    return "No alpha detected; yuv422/ProRes 422-style video does not carry transparency.";
  }
  return undefined;
}

/**
 * The record of a report. `probeAlpha` runs the first-frame alpha test; it is
 * asked only when the metadata leaves alpha open.
 */
export async function metadata_from_report(report: ProbeReport, path: string, probeAlpha: () => Promise<boolean>): Promise<MediaMetadata> {
  const streams = report.streams ?? [];
  const video = streams.find((stream) => stream.codec_type === "video");
  const audio = streams.find((stream) => stream.codec_type === "audio");
  const formatName = report.format?.format_name;
  const record: MediaMetadata = { hasAudio: audio !== undefined };

  const rawDuration = report.format?.duration ?? video?.duration ?? audio?.duration;
  const duration = number_of(rawDuration);
  if (Number.isFinite(duration)) record.duration = duration;

  if (!video) {
    record.isProRes4444 = false;
    record.bitDepth = 8;
    return record;
  }
  const size = orient_stream_size(video);
  if (size.width !== undefined) record.width = size.width;
  if (size.height !== undefined) record.height = size.height;

  const metadataAlpha = stream_alpha_from_metadata(video);
  const probed = !metadataAlpha && needs_alpha_probe(video, formatName, path) ? await probeAlpha() : false;
  record.hasAlpha = metadataAlpha || probed;
  record.alphaMode = record.hasAlpha ? "unknown" : "none";

  const fps = parse_frame_rate(video.avg_frame_rate ?? video.r_frame_rate);
  if (fps !== undefined) record.fps = fps;

  record.nativeOptimizedKind = hap_kind_of_stream(video);
  record.nativeOptimizedStatus = record.nativeOptimizedKind === "none" ? "none" : "available";
  record.isProRes4444 = is_prores_4444(video);
  record.bitDepth = bit_depth_of(video.pix_fmt);
  if (!record.hasAlpha) {
    const warning = alpha_warning_text(video, formatName, path);
    if (warning !== undefined) record.alphaWarning = warning;
  }
  return record;
}

async function detect_alpha_frame(path: string): Promise<boolean> {
  try {
    return (await invoke<boolean>("detect_media_alpha_frame", { sourcePath: path })) === true;
  } catch (error) {
    console.warn("Alpha frame fallback detection failed.", error);
    return false;
  }
}

/** The probe could not run at all (no ffprobe): the file itself was never judged. */
export function is_tool_start_failure(error: unknown): boolean {
  return typeof error === "string" && error.startsWith("failed to run ffprobe: ");
}

export type MetadataReading = { ok: true; metadata: MediaMetadata } | { ok: false; error: string; toolMissing: boolean };

/** Reads a native file's metadata; a failure keeps ffprobe's own text. */
export async function read_media_metadata(path: string): Promise<MetadataReading> {
  let report: ProbeReport;
  try {
    report = await invoke<ProbeReport>("get_media_metadata", { sourcePath: path });
  } catch (error) {
    console.warn("Native media metadata failed.", error);
    return { ok: false, error: String(error), toolMissing: is_tool_start_failure(error) };
  }
  return { ok: true, metadata: await metadata_from_report(report ?? {}, path, () => detect_alpha_frame(path)) };
}
