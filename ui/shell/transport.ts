// The editor's transport as the panels and keys use it: play or pause, loop,
// speed and the move to the play start.
import type { ProjectStore } from "../project/store";
import type { FrameStore } from "./frame_store";
import { play_start, timeline_view } from "./editor_views";

export const PLAYBACK_RATES = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2] as const;

export interface EditorTransport {
  toggle_playback(): void;
  toggle_loop(): void;
  move_to_beginning(): void;
  set_playback_rate(rate: number): void;
}

export function create_store_transport(store: ProjectStore, frame: FrameStore): EditorTransport {
  return {
    toggle_playback: () => store.togglePlayback(),
    toggle_loop: () => frame.toggleLoop(),
    move_to_beginning: () => {
      const state = store.getState();
      store.setCurrentTime(play_start(state, timeline_view(state)), { stopAtPlaybackEnd: false });
    },
    set_playback_rate: (rate) => frame.setPlaybackRate(rate),
  };
}
