// The read-only property sheet of whatever is selected.
import { output_enabled, type AudioClip, type AudioLayer, type FileMediaItem, type MediaItem, type Output, type Project, type Quad, type Sequence, type Surface, type VideoLayer, type VisualClip } from "../project/model";
import { baked_output_fallback_label, output_blend_label } from "../bake_rules/baked_output";
import { QUAD_CORNERS } from "../project/geometry";
import { find_clip_in, type Selection } from "../project/selection";
import type { Translate } from "../i18n/translate";

export interface InfoProperty {
  label: string;
  value: string;
}

export interface SelectionInfoResult {
  label: string;
  properties: InfoProperty[];
}

const seconds = (value: number) => `${value}s`;

function coordinate(value: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(3);
}

function corner_rows(quad: Quad): InfoProperty[] {
  return QUAD_CORNERS.map((corner) => ({ label: corner, value: `${coordinate(quad[corner].x)}, ${coordinate(quad[corner].y)}` }));
}

class Sheet {
  readonly properties: InfoProperty[] = [];
  add(label: string, value: string | number | undefined | null): this {
    if (value !== undefined && value !== null) this.properties.push({ label, value: String(value) });
    return this;
  }
  rows(rows: InfoProperty[]): this {
    this.properties.push(...rows);
    return this;
  }
}

function sequence_item_info(project: Project, item: MediaItem & { type: "sequence" }, t: Translate): SelectionInfoResult {
  const sequence = project.sequences.find((s) => s.id === item.sequenceId);
  const sheet = new Sheet()
    .add(t("common.name"), item.name)
    .add(t("inspector.sequence"), sequence?.name ?? t("inspector.missingSource"))
    .add(t("inspector.resolution"), `${item.width} x ${item.height}`)
    .add(t("common.fps"), item.fps)
    .add(t("inspector.duration"), seconds(item.duration));
  return { label: t("inspector.sequenceMedia"), properties: sheet.properties };
}

const PROXY_HEIGHTS = [720, 360, 240] as const;

function file_item_info(item: FileMediaItem, t: Translate): SelectionInfoResult {
  const yes_no = (value: boolean | undefined) => (value ? t("common.yes") : t("common.no"));
  const sheet = new Sheet().add(t("common.name"), item.name);
  if (item.type === "video") {
    if (item.duration !== undefined) sheet.add(t("inspector.duration"), seconds(item.duration));
    if (item.width !== undefined && item.height !== undefined) sheet.add(t("inspector.resolution"), `${item.width} x ${item.height}`);
    if (item.fps !== undefined) sheet.add(t("inspector.frameRate"), `${item.fps}fps`);
  }
  sheet
    .add(t("inspector.type"), item.type)
    .add(t("inspector.path"), item.path)
    .add(t("common.source"), item.missing ? t("common.missing") : t("common.available"))
    .add(t("inspector.warning"), item.alphaWarning)
    .add(t("inspector.alphaDetected"), yes_no(item.hasAlpha))
    .add(t("inspector.alphaMode"), item.alphaMode ?? "none")
    .add(t("inspector.bitDepth"), item.bitDepth === undefined ? undefined : `${item.bitDepth}-bit`)
    .add(t("inspector.prores4444"), item.isProRes4444 === undefined ? undefined : yes_no(item.isProRes4444))
    .add(t("inspector.playbackMode"), item.runtimePlaybackMode ?? "webview-original")
    .add(t("inspector.optimizedNativeKind"), item.nativeOptimizedKind)
    .add(t("inspector.optimizedNativeStatus"), item.nativeOptimizedStatus ?? "none")
    .add(t("inspector.optimizedNativePath"), item.nativeOptimizedPath)
    .add(t("inspector.alphaProxyStatus"), item.alphaProxyStatus);
  for (const height of PROXY_HEIGHTS) {
    const path = item[`alphaProxy${height}Path`];
    sheet.add(t("preview.alphaProxySource", `${height}p`), path ? "yes" : "no").add(t(`inspector.alphaProxy${height}Path`), path);
  }
  for (const height of PROXY_HEIGHTS) {
    const path = item[`proxy${height}Path`];
    sheet.add(t("preview.proxySource", `${height}p`), path ? "yes" : "no").add(t(`inspector.proxy${height}Path`), path);
  }
  sheet
    .add(t("inspector.proxyStatus"), item.proxyStatus)
    .add(t("media.video"), yes_no(item.hasVideo))
    .add(t("media.audio"), yes_no(item.hasAudio));
  return { label: t("inspector.media"), properties: sheet.properties };
}

function sequence_info(sequence: Sequence, t: Translate): SelectionInfoResult {
  const sheet = new Sheet()
    .add(t("common.name"), sequence.name)
    .add(t("inspector.resolution"), `${sequence.width} x ${sequence.height}`)
    .add(t("common.fps"), sequence.fps)
    .add(t("inspector.duration"), seconds(sequence.duration))
    .rows(corner_rows(sequence.transform));
  return { label: t("inspector.sequence"), properties: sheet.properties };
}

function layer_info(layer: VideoLayer | AudioLayer, video: boolean, t: Translate): SelectionInfoResult {
  const yes_no = (value: boolean) => (value ? t("common.yes") : t("common.no"));
  const count = video ? (layer as VideoLayer).clips.length + (layer as VideoLayer).audioClips.length : layer.clips.length;
  const sheet = new Sheet()
    .add(t("common.name"), layer.name)
    .add(t("common.enabled"), yes_no(layer.enabled))
    .add(t("inspector.locked"), yes_no(layer.locked))
    .add(t("inspector.clips"), count);
  if (video) sheet.rows(corner_rows((layer as VideoLayer).transform));
  return { label: t(video ? "inspector.videoLayer" : "inspector.audioLayer"), properties: sheet.properties };
}

function surface_info(project: Project, active: Sequence | undefined, surface: Surface, t: Translate): SelectionInfoResult {
  const source =
    surface.sourceSequenceId !== undefined
      ? (project.sequences.find((s) => s.id === surface.sourceSequenceId)?.name ?? t("inspector.missingSource"))
      : (active?.name ?? t("inspector.activeSource"));
  const uv = QUAD_CORNERS.map((corner) => `${corner}: ${surface.sourceUv[corner].x.toFixed(3)}, ${surface.sourceUv[corner].y.toFixed(3)}`).join(" | ");
  const sheet = new Sheet()
    .add(t("common.name"), surface.name)
    .add(t("common.enabled"), surface.enabled ? t("common.yes") : t("common.no"))
    .add(t("common.source"), source)
    .add(t("inspector.surfaceBlend"), surface.blend.enabled ? "enabled" : "off")
    .add("Source UV", uv)
    .rows(corner_rows(surface.outputTransform));
  return { label: t("inspector.surface"), properties: sheet.properties };
}

function output_info(project: Project, active: Sequence | undefined, output: Output, t: Translate): SelectionInfoResult {
  const { bake } = output;
  const status = bake.status ?? "none";
  const baked = project.sequences.find((s) => s.id === bake.sequenceId) ?? active;
  const sheet = new Sheet()
    .add(t("common.name"), output.name)
    .add(t("common.enabled"), output_enabled(output) ? t("common.yes") : t("common.no"))
    .add(t("common.display"), output.displayId ?? t("common.unassigned"))
    .add(t("inspector.renderQuality"), output.renderQuality ?? "full")
    .add(t("inspector.bake"), status)
    .add(t("inspector.bakePlayback"), baked_output_fallback_label(project, output, baked, t))
    .add(t("inspector.bakeBlend"), output_blend_label(output, t) || undefined)
    .add(t("inspector.bakePhase"), bake.phase)
    .add(t("inspector.bakeProgress"), bake.progress === undefined ? undefined : `${Math.round(bake.progress * 100)}%`)
    .add(t("inspector.bakeFrames"), bake.frameIndex === undefined || bake.frameCount === undefined ? undefined : `${bake.frameIndex}/${bake.frameCount}`)
    .add(t("inspector.bakeSize"), bake.width === undefined || bake.height === undefined ? undefined : `${bake.width} x ${bake.height}`)
    .add(t("inspector.bakeFps"), bake.fps)
    .add(t("inspector.bakeUpdated"), bake.updatedAt)
    .add(t("inspector.bakePath"), bake.path)
    .add(t("inspector.bakeError"), bake.error);
  return { label: t("inspector.output"), properties: sheet.properties };
}

function clip_info(project: Project, clip: VisualClip | AudioClip, t: Translate): SelectionInfoResult {
  const sheet = new Sheet()
    .add(t("common.name"), clip.name)
    .add(t("inspector.type"), clip.type)
    .add(t("inspector.start"), seconds(clip.start))
    .add(t("inspector.duration"), seconds(clip.duration))
    .add(t("inspector.sourceIn"), seconds(clip.sourceIn));
  if (clip.type === "sequence") {
    sheet
      .add(t("inspector.sourceSequence"), project.sequences.find((s) => s.id === clip.sequenceId)?.name ?? t("inspector.missingSource"))
      .add(t("media.audio"), clip.includeAudio ? t("inspector.included") : t("inspector.deferred"));
  }
  if (clip.type === "particle") {
    sheet
      .add(t("inspector.preset"), clip.preset)
      .add(t("inspector.blend"), clip.blendMode)
      .add(t("inspector.render"), clip.renderMode)
      .add("Seed", clip.seed)
      .add(t("inspector.emitter"), clip.emitter.type)
      .add(t("inspector.force"), `${clip.force?.type ?? "none"} ${clip.force?.strength ?? 0}`)
      .add("Rate", `${clip.emitter.rate}/s`)
      .add("Lifetime", seconds(clip.particle.lifetime))
      .add("Size", `${clip.particle.size}px`)
      .add("Alpha Curve", clip.particle.alphaPower ?? 1)
      .add("End Size", `${clip.particle.sizeEndScale ?? 0.2}x`);
  }
  if (clip.type === "video" || clip.type === "image" || clip.type === "particle") {
    sheet.add("Fade In", seconds(clip.fadeIn ?? 0)).add("Fade Out", seconds(clip.fadeOut ?? 0));
  }
  if (clip.type !== "audio") sheet.rows(corner_rows(clip.transform));
  return { label: t(clip.type === "audio" ? "inspector.audioClip" : "inspector.visualClip"), properties: sheet.properties };
}

function project_info(project: Project, t: Translate): SelectionInfoResult {
  const sheet = new Sheet()
    .add(t("common.name"), project.name)
    .add(t("inspector.mediaItems"), project.mediaItems.length)
    .add("Sequences", project.sequences.length)
    .add(t("inspector.surfaces"), project.surfaces.length)
    .add(t("inspector.outputs"), project.outputs.length);
  return { label: t("inspector.project"), properties: sheet.properties };
}

export function SelectionInfo(
  project: Project,
  active: Sequence | undefined,
  selection: Selection,
  t: Translate,
): SelectionInfoResult {
  switch (selection.type) {
    case "mediaItem": {
      const item = project.mediaItems.find((candidate) => candidate.id === selection.id);
      if (!item) break;
      return item.type === "sequence" ? sequence_item_info(project, item, t) : file_item_info(item, t);
    }
    case "sequence":
      if (active) return sequence_info(active, t);
      break;
    case "videoLayer": {
      const layer = active?.videoLayers.find((l) => l.id === selection.id);
      if (layer) return layer_info(layer, true, t);
      break;
    }
    case "audioLayer": {
      const layer = active?.audioLayers.find((l) => l.id === selection.id);
      if (layer) return layer_info(layer, false, t);
      break;
    }
    case "projectionTarget": {
      const surface = project.surfaces.find((s) => s.id === selection.id);
      if (surface) return surface_info(project, active, surface, t);
      break;
    }
    case "output": {
      const output = project.outputs.find((o) => o.id === selection.id);
      if (output) return output_info(project, active, output, t);
      break;
    }
    case "visualClip":
    case "audioClip": {
      const clip = active ? find_clip_in(active, selection.id)?.clip : undefined;
      if (clip) return clip_info(project, clip, t);
      break;
    }
    default:
      break;
  }
  return project_info(project, t);
}
