// Copy, cut and paste of one clip.
import { record_undo } from "./history";
import type { AudioClip, Project, Sequence, VisualClip } from "./model";
import { new_id, round2 } from "./numbers";
import { update_audio_layers, update_sequence, update_sequences, update_video_layers } from "./project_updates";
import { active_sequence } from "./selection";
import { project_selection, type ClipboardEntry, type ProjectState } from "./state";

function clipboard_entry(state: ProjectState): ClipboardEntry | null {
  const { selection, project } = state;
  for (const sequence of project.sequences) {
    for (const layer of sequence.videoLayers) {
      if (selection.type === "visualClip") {
        const clip = layer.clips.find((candidate) => candidate.id === selection.id);
        if (clip) return { type: "visualClip", clip, layerId: layer.id };
      } else if (selection.type === "audioClip") {
        const clip = layer.audioClips.find((candidate) => candidate.id === selection.id);
        if (clip) return { type: "audioClip", clip, layerId: layer.id };
      }
    }
    if (selection.type === "audioClip") {
      for (const layer of sequence.audioLayers) {
        const clip = layer.clips.find((candidate) => candidate.id === selection.id);
        if (clip) return { type: "audioClip", clip, layerId: layer.id };
      }
    }
  }
  return null;
}

export function copySelected(state: ProjectState): ProjectState {
  const entry = clipboard_entry(state);
  return entry ? { ...state, clipboard: entry } : state;
}

export function remove_clip_everywhere(project: Project, clipId: string): Project {
  const drop = <T extends { id: string }>(list: T[]) => (list.some((clip) => clip.id === clipId) ? list.filter((c) => c.id !== clipId) : list);
  return update_sequences(project, (sequence) => {
    const withVideo = update_video_layers(sequence, (layer) => {
      const clips = drop(layer.clips);
      const audioClips = drop(layer.audioClips);
      return clips === layer.clips && audioClips === layer.audioClips ? layer : { ...layer, clips, audioClips };
    });
    return update_audio_layers(withVideo, (layer) => {
      const clips = drop(layer.clips);
      return clips === layer.clips ? layer : { ...layer, clips };
    });
  });
}

export function cutSelected(state: ProjectState): ProjectState {
  const entry = clipboard_entry(state);
  if (!entry) return state;
  return record_undo(state, (current) => ({
    clipboard: entry,
    project: remove_clip_everywhere(current.project, entry.clip.id),
    selection: project_selection(current.project),
  }));
}

type PasteTarget = { layerId: string; container: "clips" | "audioClips" | "audioLayerClips" };

function paste_target(state: ProjectState, sequence: Sequence, entry: ClipboardEntry): PasteTarget | null {
  const { selection } = state;
  const videoLayer = (id: string) => sequence.videoLayers.find((layer) => layer.id === id);
  const audioLayer = (id: string) => sequence.audioLayers.find((layer) => layer.id === id);
  if (entry.type === "visualClip") {
    if (selection.type === "videoLayer" && videoLayer(selection.id)) return { layerId: selection.id, container: "clips" };
    if (videoLayer(entry.layerId)) return { layerId: entry.layerId, container: "clips" };
    const first = sequence.videoLayers[0];
    return first ? { layerId: first.id, container: "clips" } : null;
  }
  if (selection.type === "videoLayer" && videoLayer(selection.id)) return { layerId: selection.id, container: "audioClips" };
  if (videoLayer(entry.layerId)) return { layerId: entry.layerId, container: "audioClips" };
  if (selection.type === "audioLayer" && audioLayer(selection.id)) return { layerId: selection.id, container: "audioLayerClips" };
  if (audioLayer(entry.layerId)) return { layerId: entry.layerId, container: "audioLayerClips" };
  const first = sequence.audioLayers[0];
  return first ? { layerId: first.id, container: "audioLayerClips" } : null;
}

export function pasteClipboard(state: ProjectState): ProjectState {
  const entry = state.clipboard;
  const sequence = active_sequence(state.project);
  if (!entry || !sequence) return state;
  const target = paste_target(state, sequence, entry);
  if (!target) return state;
  const pasted = { ...entry.clip, id: new_id(), start: Math.max(0, round2(state.currentTime)), selected: false };
  delete pasted.linkId;
  return record_undo(state, (current) => ({
    project: update_sequence(current.project, sequence.id, (s) =>
      target.container === "audioLayerClips"
        ? { ...s, audioLayers: s.audioLayers.map((l) => (l.id === target.layerId ? { ...l, clips: [...l.clips, pasted as AudioClip] } : l)) }
        : {
            ...s,
            videoLayers: s.videoLayers.map((l) =>
              l.id !== target.layerId
                ? l
                : target.container === "clips"
                  ? { ...l, clips: [...l.clips, pasted as VisualClip] }
                  : { ...l, audioClips: [...l.audioClips, pasted as AudioClip] },
            ),
          },
    ),
    selection: { type: entry.type, id: pasted.id },
  }));
}
