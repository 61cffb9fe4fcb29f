// The editor's only source of sound: one audio element per clip heard at the
// playhead, kept within a short distance of the clip time.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { MediaItem, Sequence, Surface } from "../project/model";
import { collect_active_audio_clips, type ActiveAudioClip } from "./active_audio_clips";
import { AUDIO_SYNC_THRESHOLD_S, AudioDriftCheck, audio_is_running, is_playhead_jump, play_audio_element, sync_audio_time } from "./audio_clip_sync";

export interface EditorAudioMixerProps {
  activeSequence: Sequence | null | undefined;
  currentTime: number;
  isPlaying: boolean;
  playbackRate: number;
  mediaItems: readonly MediaItem[];
  sequences: readonly Sequence[];
  surfaces: readonly Surface[];
}

export function EditorAudioMixer({ activeSequence, currentTime, isPlaying, playbackRate, mediaItems, sequences, surfaces }: EditorAudioMixerProps) {
  const clips = useMemo(
    () => (activeSequence ? collect_active_audio_clips(activeSequence, currentTime, mediaItems, sequences, surfaces) : []),
    [activeSequence, currentTime, mediaItems, sequences, surfaces],
  );
  return (
    <div className="audio-mixer" aria-hidden="true" style={{ display: "none" }}>
      {clips.map((entry) => (
        <AudioClipPlayer key={entry.key} entry={entry} playing={isPlaying} rate={playbackRate} />
      ))}
    </div>
  );
}

export function AudioClipPlayer({ entry, playing, rate }: { entry: ActiveAudioClip; playing: boolean; rate: number }) {
  const ref = useRef<HTMLAudioElement>(null);
  const url = entry.mediaItem.objectUrl;
  const { muted, volume } = entry.clip;
  const latest = useRef({ entry, playing, rate });
  latest.current = { entry, playing, rate };
  const attempt = useRef(0);
  const previousClipTime = useRef(entry.clipTime);
  const loadedUrl = useRef(url);
  const drift = useRef<AudioDriftCheck | null>(null);
  drift.current ??= new AudioDriftCheck();

  // Only a seek of a running element gets the head start: a resting element
  // sits at the exact clip time and starts from there without a seek.
  const sync = useCallback((force: boolean) => {
    const element = ref.current;
    if (!element) return;
    const before = element.currentTime;
    const { entry: current, playing: now, rate: speed } = latest.current;
    sync_audio_time(element, current, now, force, now && audio_is_running(element) ? drift.current!.seconds : 0);
    if (element.currentTime !== before || force) {
      drift.current!.noteSeek();
      element.playbackRate = speed;
    }
  }, []);

  useEffect(() => {
    if (ref.current) ref.current.playbackRate = rate;
  }, [rate]);

  useEffect(() => {
    const element = ref.current;
    if (element && loadedUrl.current !== url) {
      loadedUrl.current = url;
      element.load();
    }
    sync(!playing);
  }, [playing, url, sync]);

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    attempt.current += 1;
    const mine = attempt.current;
    element.volume = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 1));
    element.muted = muted;
    if (!playing || muted || !url) {
      if (!element.paused) element.pause();
      return;
    }
    const begin = () => {
      // A late "canplay" of an older attempt does nothing.
      if (mine !== attempt.current || !latest.current.playing) return;
      if (element.paused || element.ended) sync(true);
      if (element.paused) play_audio_element(element);
    };
    if (element.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA) {
      begin();
      return;
    }
    element.addEventListener("canplay", begin, { once: true });
    element.addEventListener("canplaythrough", begin, { once: true });
    return () => {
      element.removeEventListener("canplay", begin);
      element.removeEventListener("canplaythrough", begin);
    };
  }, [muted, volume, playing, url, sync]);

  // Measured right after the playhead reached the mixer, while it is still
  // the clock's time.
  useLayoutEffect(() => {
    const previous = previousClipTime.current;
    previousClipTime.current = entry.clipTime;
    const element = ref.current;
    if (!element || !playing) return;
    const running = audio_is_running(element);
    if (!is_playhead_jump(previous, entry.clipTime)) {
      if (running && drift.current!.check(element, entry, rate)) sync(true);
      return;
    }
    // Ahead by a jump, but the element is where it should be: the page only
    // fell behind in its updates while the element played on.
    const ahead = entry.clipTime > previous;
    if (ahead && running && Math.abs(entry.clipTime - element.currentTime) <= AUDIO_SYNC_THRESHOLD_S) return;
    // A loop or a seek; a paused element also when the media had ended.
    sync(true);
    if (!running && !muted && url) play_audio_element(element);
  }, [entry, playing, rate, muted, url, sync]);

  const syncOnLoad = () => sync(!latest.current.playing);
  return <audio ref={ref} preload="auto" src={url} onCanPlay={syncOnLoad} onLoadedMetadata={syncOnLoad} />;
}
