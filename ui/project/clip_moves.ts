// Moving a clip onto a new layer of its sequence.
import { create_audio_layer, create_video_layer } from "./factories";
import type { AudioClip, Project, VisualClip } from "./model";
import { is_finite_number, round2 } from "./numbers";
import { update_all_clips, update_sequence } from "./project_updates";
import { find_clip } from "./selection";
import { insert_layer_at } from "./timeline_edits";

export function move_clip_to_new_layer(project: Project, clipId: string, start: number, index: number, kind: "video" | "audio"): Project {
  const found = find_clip(project, clipId);
  if (!found || !is_finite_number(start)) return project;
  const { sequence, container, clip } = found;
  if (kind === "audio" && container === "videoClips") return project;
  const newStart = Math.max(0, round2(start));
  const moved = { ...clip, start: newStart };
  const without = <T extends { id: string }>(list: T[]) => list.filter((c) => c.id !== clipId);
  let next = update_sequence(project, sequence.id, (s) => {
    const stripped = {
      ...s,
      videoLayers: s.videoLayers.map((l) => ({ ...l, clips: without(l.clips), audioClips: without(l.audioClips) })),
      audioLayers: s.audioLayers.map((l) => ({ ...l, clips: without(l.clips) })),
    };
    if (kind === "video") {
      const layer = create_video_layer(s);
      if (container === "videoClips") layer.clips = [moved as VisualClip];
      else layer.audioClips = [moved as AudioClip];
      return { ...stripped, videoLayers: insert_layer_at(stripped.videoLayers, layer, index) };
    }
    const layer = { ...create_audio_layer(s), clips: [moved as AudioClip] };
    return { ...stripped, audioLayers: insert_layer_at(stripped.audioLayers, layer, index) };
  });
  if (clip.linkId !== undefined) {
    const follow = <T extends VisualClip | AudioClip>(c: T): T => (c.linkId === clip.linkId && c.start !== newStart ? { ...c, start: newStart } : c);
    next = update_all_clips(next, follow, follow);
  }
  return next;
}
