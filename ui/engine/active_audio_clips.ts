// The sounds heard at a time: every audible clip of the sequence the preview
// shows and of the surfaces' sequences, each under a key that stays the same
// while the clip stays active.
import { ALL_SURFACE_SEQUENCE_ID } from "../project/all_surface";
import type { AudioClip, AudioLayer, FileMediaItem, MediaItem, Sequence, Surface, VideoClip, VideoLayer } from "../project/model";
import { round3 } from "../project/numbers";

export interface ActiveAudioClip {
  clip: VideoClip | AudioClip;
  /** Seconds into the media. */
  clipTime: number;
  key: string;
  layer: VideoLayer | AudioLayer;
  mediaItem: FileMediaItem;
}

const active_at = (clip: { start: number; duration: number }, t: number) => clip.start <= t && t < clip.start + clip.duration;

export function collect_active_audio_clips(
  activeSequence: Sequence,
  time: number,
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
  surfaces: readonly Surface[],
): ActiveAudioClip[] {
  const byId = new Map(sequences.map((sequence) => [sequence.id, sequence]));
  const items = new Map(mediaItems.map((item) => [item.id, item]));
  const audible = (id: string): FileMediaItem | null => {
    const item = items.get(id);
    return item && item.type !== "sequence" && item.objectUrl && item.hasAudio ? item : null;
  };

  const heard = [activeSequence];
  // The all-surface timeline already holds every surface's sequence.
  if (activeSequence.id !== ALL_SURFACE_SEQUENCE_ID) {
    for (const surface of surfaces) {
      const source = surface.enabled && surface.sourceSequenceId !== undefined ? byId.get(surface.sourceSequenceId) : undefined;
      if (source && !heard.some((s) => s.id === source.id)) heard.push(source);
    }
  }

  // One sequence at one time is heard once, however many clips show it: two
  // surfaces that show a sequence at the same offset must not double it.
  const heardAt = new Set<string>();

  const collect = (sequence: Sequence, t: number, prefix: string, visited: ReadonlySet<string>): ActiveAudioClip[] => {
    // A sequence that contains itself is heard once.
    if (visited.has(sequence.id)) return [];
    const moment = `${sequence.id}@${t}`;
    if (heardAt.has(moment)) return [];
    heardAt.add(moment);
    const inner = new Set(visited).add(sequence.id);
    const entry = (clip: VideoClip | AudioClip, layer: VideoLayer | AudioLayer, mediaItem: FileMediaItem): ActiveAudioClip => ({
      clip,
      clipTime: round3(t - clip.start + clip.sourceIn),
      key: `${prefix}:${clip.id}`,
      layer,
      mediaItem,
    });
    const videoSounds: ActiveAudioClip[] = [];
    const layerAudio: ActiveAudioClip[] = [];
    for (const layer of sequence.videoLayers) {
      if (!layer.enabled) continue;
      for (const clip of layer.clips) {
        if (!active_at(clip, t)) continue;
        if (clip.type === "sequence") {
          const nested = clip.includeAudio ? byId.get(clip.sequenceId) : undefined;
          if (nested) videoSounds.push(...collect(nested, round3(t - clip.start + clip.sourceIn), `${prefix}:${clip.id}`, inner));
        } else if (clip.type === "video") {
          const item = audible(clip.mediaItemId);
          if (item) videoSounds.push(entry(clip, layer, item));
        }
      }
      for (const clip of layer.audioClips) {
        const item = active_at(clip, t) ? audible(clip.mediaItemId) : null;
        if (item) layerAudio.push(entry(clip, layer, item));
      }
    }
    const audioLayers: ActiveAudioClip[] = [];
    for (const layer of sequence.audioLayers) {
      if (!layer.enabled) continue;
      for (const clip of layer.clips) {
        const item = active_at(clip, t) ? audible(clip.mediaItemId) : null;
        if (item) audioLayers.push(entry(clip, layer, item));
      }
    }
    return [...videoSounds, ...layerAudio, ...audioLayers];
  };

  return heard.flatMap((sequence) => collect(sequence, time, sequence.id, new Set()));
}
