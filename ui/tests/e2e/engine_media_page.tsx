// A test page for the engine's media pieces in a real browser: a project with
// an audio clip and a video clip with sound, the editor's transport driving
// the store, the editor's audio mixer, and a pooled video element. The audio
// benchmark (bench/audio) uses it too: it remounts the mixer for players that
// have learnt nothing, and times a plain audio element as its floor.
import { createRoot } from "react-dom/client";
import { useState, useSyncExternalStore } from "react";
import { create_audio_layer } from "../../project/factories";
import type { AudioClip, FileMediaItem } from "../../project/model";
import { create_project_store, type ProjectStore } from "../../project/store";
import { create_initial_state } from "../../project/state";
import { project_with, sequence_with, video_clip, video_item } from "../../project/test_fixtures";
import { EditorAudioMixer } from "../../engine/EditorAudioMixer";
import { create_editor_transport, type EditorTransport } from "../../engine/editor_transport";
import { seek_video_and_wait, wait_until_playable } from "../../engine/media_waits";
import { read_playback_clock } from "../../engine/playback_clock";
import { acquire_pooled_video, media_element_key } from "../../engine/video_pool";

function Mixer({ store, transport }: { store: ProjectStore; transport: EditorTransport }) {
  const state = useSyncExternalStore(store.subscribe, store.getState);
  const { playbackRate, isScrubbing } = useSyncExternalStore(transport.subscribe, transport.getState);
  const { project } = state;
  return (
    <EditorAudioMixer
      activeSequence={project.sequences[0]}
      currentTime={state.currentTime}
      isPlaying={state.isPlaying && !isScrubbing}
      playbackRate={playbackRate}
      mediaItems={project.mediaItems}
      sequences={project.sequences}
      surfaces={project.surfaces}
    />
  );
}

export function start(root: HTMLElement, media: { audioUrl: string; videoUrl: string; audioSourceIn: number }) {
  const sound: FileMediaItem = video_item("sound", { type: "audio", hasVideo: false, objectUrl: media.audioUrl, duration: 12 });
  const film: FileMediaItem = video_item("film", { objectUrl: media.videoUrl, duration: 12 });
  const clip: AudioClip = { id: "a", type: "audio", name: "a", start: 0, duration: 10, sourceIn: media.audioSourceIn, selected: false, mediaItemId: "sound", volume: 1, muted: false };
  const base = sequence_with("s", [[video_clip("v", "film", 0, 10)]]);
  const sequence = { ...base, audioLayers: [{ ...create_audio_layer(base), id: "s-audio", clips: [clip] }] };
  const store = create_project_store(create_initial_state(project_with([sequence], [sound, film], false)));
  const transport = create_editor_transport(store);
  transport.start();
  let remount: () => void = () => {};
  function Host() {
    const [generation, setGeneration] = useState(0);
    remount = () => setGeneration((value) => value + 1);
    return <Mixer key={generation} store={store} transport={transport} />;
  }
  createRoot(root).render(<Host />);
  const video = acquire_pooled_video(media_element_key("preview", "s", "stage", "v", media.videoUrl), media.videoUrl).element;

  // Clip times each element should be at, read together with the elements.
  const sample = () => {
    const now = read_playback_clock(transport.clock.current, transport.playRange().end);
    const elements = [...document.querySelectorAll<HTMLAudioElement>(".audio-mixer audio")];
    return {
      clock: now,
      playhead: store.getState().currentTime,
      playing: store.getState().isPlaying,
      audio: elements.map((element) => ({
        src: element.getAttribute("src"),
        time: element.currentTime,
        paused: element.paused,
        expected: element.getAttribute("src") === media.audioUrl ? now + media.audioSourceIn : now,
      })),
    };
  };
  const next_frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
  const tone = () => document.querySelector<HTMLAudioElement>(`.audio-mixer audio[src="${media.audioUrl}"]`);
  // [ms since the call, lag in ms (clip time minus the element's time)] of a
  // running element, one a frame, for `ms`.
  async function lags(element: () => HTMLAudioElement | null, clipTime: (elapsedMs: number) => number, ms: number): Promise<[number, number][]> {
    const begin = performance.now();
    const found: [number, number][] = [];
    while (performance.now() - begin < ms) {
      await next_frame();
      const audio = element();
      const elapsed = performance.now() - begin;
      if (audio && !audio.paused) found.push([elapsed, (clipTime(elapsed) - audio.currentTime) * 1000]);
    }
    return found;
  }
  const mixer_lags = (ms: number) => lags(tone, () => sample().clock + media.audioSourceIn, ms);
  const bench = {
    /** A mixer whose players have learnt nothing, ready to play. */
    async remount() {
      if (store.getState().isPlaying) transport.togglePlayback();
      remount();
      await next_frame();
      const audio = tone()!;
      if (audio.readyState < HTMLMediaElement.HAVE_ENOUGH_DATA) await new Promise((resolve) => audio.addEventListener("canplaythrough", resolve, { once: true }));
    },
    /** Starts playback at `from` and records the tone's lags. */
    async play(from: number, ms: number) {
      if (store.getState().isPlaying) transport.togglePlayback();
      store.setCurrentTime(from);
      await next_frame();
      transport.togglePlayback();
      return mixer_lags(ms);
    },
    /** A click on the timeline while playing. */
    jump(to: number, ms: number) {
      store.setCurrentTime(to);
      return mixer_lags(ms);
    },
    stop() {
      if (store.getState().isPlaying) transport.togglePlayback();
    },
    /** A plain element started at `from`, then set to `to` while playing, each against a clock started with it. */
    async floor(from: number, to: number, ms: number) {
      const audio = new Audio(media.audioUrl);
      await new Promise((resolve) => audio.addEventListener("canplaythrough", resolve, { once: true }));
      audio.currentTime = from;
      await new Promise((resolve) => audio.addEventListener("seeked", resolve, { once: true }));
      void audio.play();
      const start = await lags(() => audio, (elapsed) => from + elapsed / 1000, ms);
      audio.currentTime = to;
      const jump = await lags(() => audio, (elapsed) => to + elapsed / 1000, ms);
      audio.pause();
      audio.removeAttribute("src");
      audio.load();
      return { start, jump };
    },
  };
  return { store, transport, video, sample, seek_video_and_wait, wait_until_playable, bench };
}
