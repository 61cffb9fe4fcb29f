// The clips the native engine does not play as the project asks, as its
// diagnostics name them, and the project clips they belong to.
import type { Project } from "../project/model";

const KINDS = ["tooLarge", "sourceRefused", "overBudget", "particlesLimited"] as const;
export type ClipNoticeKind = (typeof KINDS)[number];

export interface NativeClipNotice {
  clipId: string;
  kind: ClipNoticeKind;
  detail: string;
}

/**
 * The well-formed notices of a diagnostics answer, at most one per project
 * clip and kind (one clip reaches the engine once for every place it shows).
 */
export function read_clip_notices(value: unknown): NativeClipNotice[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const notices: NativeClipNotice[] = [];
  for (const entry of value) {
    if (typeof entry !== "object" || entry === null) continue;
    const { clipId, kind, detail } = entry as Record<string, unknown>;
    if (typeof clipId !== "string" || typeof kind !== "string" || !(KINDS as readonly string[]).includes(kind)) continue;
    const key = `${kind}\u0000${project_clip_id(clipId)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    notices.push({ clipId, kind: kind as ClipNoticeKind, detail: typeof detail === "string" ? detail : "" });
  }
  return notices;
}

export const same_clip_notices = (a: readonly NativeClipNotice[], b: readonly NativeClipNotice[]) =>
  a.length === b.length && a.every((n, i) => n.clipId === b[i]!.clipId && n.kind === b[i]!.kind && n.detail === b[i]!.detail);

/** The project clip's own id: the engine's id is the sequence and nesting path, then the clip's id. */
export function project_clip_id(nativeClipId: string): string {
  const colon = nativeClipId.lastIndexOf(":");
  return colon < 0 ? nativeClipId : nativeClipId.slice(colon + 1);
}

/** The clip's name in the project, else its engine id. */
export function notice_clip_name(project: Project, notice: NativeClipNotice): string {
  const id = project_clip_id(notice.clipId);
  for (const sequence of project.sequences) {
    for (const layer of sequence.videoLayers) {
      const clip = layer.clips.find((candidate) => candidate.id === id);
      if (clip) return clip.name || id;
    }
  }
  return id;
}
