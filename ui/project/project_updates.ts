// Path-copying updates: only the records on the path to a change are rebuilt,
// and an update that changes nothing returns the very same project.
import { map_same } from "./lists";
import type { AudioClip, AudioLayer, Output, Project, Sequence, Surface, VideoLayer, VisualClip } from "./model";

export function update_sequences(project: Project, fn: (sequence: Sequence) => Sequence): Project {
  const sequences = map_same(project.sequences, fn);
  return sequences === project.sequences ? project : { ...project, sequences };
}

export function update_sequence(project: Project, id: string, fn: (sequence: Sequence) => Sequence): Project {
  return update_sequences(project, (sequence) => (sequence.id === id ? fn(sequence) : sequence));
}

export function update_video_layers(sequence: Sequence, fn: (layer: VideoLayer) => VideoLayer): Sequence {
  const videoLayers = map_same(sequence.videoLayers, fn);
  return videoLayers === sequence.videoLayers ? sequence : { ...sequence, videoLayers };
}

export function update_audio_layers(sequence: Sequence, fn: (layer: AudioLayer) => AudioLayer): Sequence {
  const audioLayers = map_same(sequence.audioLayers, fn);
  return audioLayers === sequence.audioLayers ? sequence : { ...sequence, audioLayers };
}

/** Applies `fn` to every clip of every container of every sequence. */
export function update_all_clips(
  project: Project,
  visual: (clip: VisualClip, layer: VideoLayer, sequence: Sequence) => VisualClip,
  audio: (clip: AudioClip, sequence: Sequence) => AudioClip,
): Project {
  return update_sequences(project, (sequence) => {
    const withVideo = update_video_layers(sequence, (layer) => {
      const clips = map_same(layer.clips, (clip) => visual(clip, layer, sequence));
      const audioClips = map_same(layer.audioClips, (clip) => audio(clip, sequence));
      return clips === layer.clips && audioClips === layer.audioClips ? layer : { ...layer, clips, audioClips };
    });
    return update_audio_layers(withVideo, (layer) => {
      const clips = map_same(layer.clips, (clip) => audio(clip, sequence));
      return clips === layer.clips ? layer : { ...layer, clips };
    });
  });
}

export function update_surface(project: Project, id: string, fn: (surface: Surface) => Surface): Project {
  const surfaces = map_same(project.surfaces, (surface) => (surface.id === id ? fn(surface) : surface));
  return surfaces === project.surfaces ? project : { ...project, surfaces };
}

export function update_output(project: Project, id: string, fn: (output: Output) => Output): Project {
  const outputs = map_same(project.outputs, (output) => (output.id === id ? fn(output) : output));
  return outputs === project.outputs ? project : { ...project, outputs };
}

export function with_active_sequence(project: Project, id: string | undefined): Project {
  if (project.activeSequenceId === id) return project;
  const next = { ...project };
  if (id === undefined) delete next.activeSequenceId;
  else next.activeSequenceId = id;
  return next;
}
