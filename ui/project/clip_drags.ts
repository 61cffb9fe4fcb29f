// The edits behind the timeline's drags: moving (with overwrite at release),
// resizing against the source's length, and fades.
import { map_same } from "./lists";
import type { AudioClip, Project, Sequence, VideoLayer, VisualClip } from "./model";
import { finite_or, is_finite_number, new_id, round2 } from "./numbers";
import { update_all_clips, update_sequence, update_video_layers } from "./project_updates";
import { find_clip } from "./selection";
import { limit_clip_fades } from "./sequence_sync";

type AnyClip = VisualClip | AudioClip;

function with_start<T extends AnyClip>(clip: T, start: number): T {
  return clip.start === start ? clip : { ...clip, start };
}

/** Sets the start of a clip and of every clip linked to it. */
function set_group_start(project: Project, clip: AnyClip, start: number): Project {
  const inGroup = (candidate: AnyClip) =>
    candidate.id === clip.id || (clip.linkId !== undefined && candidate.linkId === clip.linkId);
  return update_all_clips(
    project,
    (candidate) => (inGroup(candidate) ? with_start(candidate, start) : candidate),
    (candidate) => (inGroup(candidate) ? with_start(candidate, start) : candidate),
  );
}

/** Cuts every other clip of the list that overlaps the moved clip's range. */
export function overwrite_range(clips: VisualClip[], moved: VisualClip): VisualClip[] {
  const start = moved.start;
  const end = round2(moved.start + moved.duration);
  const out: VisualClip[] = [];
  let changed = false;
  for (const clip of clips) {
    const clipEnd = round2(clip.start + clip.duration);
    if (clip.id === moved.id || !(clipEnd > start && clip.start < end)) {
      out.push(clip);
      continue;
    }
    changed = true;
    const headLength = round2(start - clip.start);
    const tailLength = round2(clipEnd - end);
    const keepHead = headLength >= 0.1;
    const keepTail = tailLength >= 0.1;
    if (keepHead) out.push(limit_clip_fades({ ...clip, duration: headLength }));
    if (keepTail) {
      const tail: VisualClip = limit_clip_fades({
        ...clip,
        start: end,
        duration: tailLength,
        sourceIn: round2(clip.sourceIn + end - clip.start),
      });
      out.push(keepHead ? { ...tail, id: new_id(), name: `${clip.name} Split` } : tail);
    }
  }
  return changed ? out : clips;
}

function overwrite_in_layer(project: Project, sequenceId: string, layerId: string, clipId: string): Project {
  return update_sequence(project, sequenceId, (sequence) =>
    update_video_layers(sequence, (layer) => {
      if (layer.id !== layerId) return layer;
      const moved = layer.clips.find((clip) => clip.id === clipId);
      if (!moved) return layer;
      const clips = overwrite_range(layer.clips, moved);
      return clips === layer.clips ? layer : { ...layer, clips };
    }),
  );
}

function remove_from_layers(sequence: Sequence, clipId: string): Sequence {
  const videoLayers = map_same(sequence.videoLayers, (layer) => {
    const clips = layer.clips.filter((clip) => clip.id !== clipId);
    const audioClips = layer.audioClips.filter((clip) => clip.id !== clipId);
    return clips.length === layer.clips.length && audioClips.length === layer.audioClips.length
      ? layer
      : { ...layer, clips, audioClips };
  });
  const audioLayers = map_same(sequence.audioLayers, (layer) => {
    const clips = layer.clips.filter((clip) => clip.id !== clipId);
    return clips.length === layer.clips.length ? layer : { ...layer, clips };
  });
  return { ...sequence, videoLayers, audioLayers };
}

export function move_clip(project: Project, clipId: string, start: number, targetLayerId: string | undefined, overwrite: boolean): Project {
  const found = find_clip(project, clipId);
  if (!found || !is_finite_number(start)) return project;
  const newStart = Math.max(0, round2(start));
  const { sequence, layer, container, clip } = found;
  const sameLayer = targetLayerId === undefined || targetLayerId === layer.id;
  if (sameLayer) {
    let next = set_group_start(project, clip, newStart);
    if (overwrite && container === "videoClips") next = overwrite_in_layer(next, sequence.id, layer.id, clip.id);
    return next;
  }
  const targetVideo = sequence.videoLayers.find((candidate) => candidate.id === targetLayerId);
  const targetAudio = sequence.audioLayers.find((candidate) => candidate.id === targetLayerId);
  const moved = { ...clip, start: newStart } as AnyClip;
  let next = project;
  if (container === "videoClips" && targetVideo) {
    next = update_sequence(project, sequence.id, (s) => append_to(remove_from_layers(s, clip.id), targetVideo.id, "clips", moved));
    if (overwrite) next = overwrite_in_layer(next, sequence.id, targetVideo.id, clip.id);
  } else if (container !== "videoClips" && targetVideo) {
    next = update_sequence(project, sequence.id, (s) => append_to(remove_from_layers(s, clip.id), targetVideo.id, "audioClips", moved));
  } else if (container === "audioClips" && targetAudio) {
    next = update_sequence(project, sequence.id, (s) => append_audio(remove_from_layers(s, clip.id), targetAudio.id, moved as AudioClip));
  }
  return set_group_start(next, clip, newStart);
}

function append_to(sequence: Sequence, layerId: string, key: "clips" | "audioClips", clip: AnyClip): Sequence {
  return {
    ...sequence,
    videoLayers: sequence.videoLayers.map((layer): VideoLayer =>
      layer.id !== layerId
        ? layer
        : key === "clips"
          ? { ...layer, clips: [...layer.clips, clip as VisualClip] }
          : { ...layer, audioClips: [...layer.audioClips, clip as AudioClip] },
    ),
  };
}

function append_audio(sequence: Sequence, layerId: string, clip: AudioClip): Sequence {
  return {
    ...sequence,
    audioLayers: sequence.audioLayers.map((layer) => (layer.id === layerId ? { ...layer, clips: [...layer.clips, clip] } : layer)),
  };
}

function longest_duration(project: Project, clip: AnyClip, sourceIn: number): number {
  if (clip.type === "image" || !("mediaItemId" in clip)) return Infinity;
  const item = project.mediaItems.find((candidate) => candidate.id === clip.mediaItemId);
  if (!item || !is_finite_number(item.duration)) return Infinity;
  return Math.max(0.1, item.duration - sourceIn);
}

export function resize_clip(project: Project, clipId: string, start: number, duration: number, sourceIn: number): Project {
  const found = find_clip(project, clipId);
  if (!found || !is_finite_number(start) || !is_finite_number(duration) || !is_finite_number(sourceIn)) return project;
  const group = found.clip;
  const nextSourceIn = Math.max(0, round2(sourceIn));
  const nextStart = Math.max(0, round2(start));
  const resize = <T extends AnyClip>(clip: T): T => {
    if (clip.id !== group.id && (group.linkId === undefined || clip.linkId !== group.linkId)) return clip;
    const longest = longest_duration(project, clip, nextSourceIn);
    const nextDuration = Math.min(Math.max(0.1, round2(duration)), Math.max(0.1, longest));
    if (clip.start === nextStart && clip.duration === nextDuration && clip.sourceIn === nextSourceIn) return clip;
    return limit_clip_fades({ ...clip, start: nextStart, duration: nextDuration, sourceIn: nextSourceIn });
  };
  return update_all_clips(project, resize, resize);
}

const FADING_TYPES = ["video", "image", "particle"];

export function set_clip_fades(project: Project, clipId: string, fadeIn: number, fadeOut: number): Project {
  const found = find_clip(project, clipId);
  if (!found || found.container !== "videoClips" || !FADING_TYPES.includes(found.clip.type)) return project;
  const clip = found.clip as VisualClip;
  const half = round2(clip.duration / 2);
  const nextIn = Math.min(half, Math.max(0, round2(finite_or(fadeIn, clip.fadeIn ?? 0))));
  const nextOut = Math.min(half, Math.max(0, round2(finite_or(fadeOut, clip.fadeOut ?? 0))));
  if (nextIn === (clip.fadeIn ?? 0) && nextOut === (clip.fadeOut ?? 0)) return project;
  return update_all_clips(
    project,
    (candidate) => (candidate.id === clip.id ? { ...candidate, fadeIn: nextIn, fadeOut: nextOut } : candidate),
    (candidate) => candidate,
  );
}
