// The editor's only source of sound: one audio element per clip heard at the
// playhead, kept within a short distance of the clip time.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { MediaItem, Sequence, Surface } from "../project/model";
import { collect_active_audio_clips, type ActiveAudioClip } from "./active_audio_clips";
import { AudioDriftCorrector, audio_is_running, is_playhead_jump, play_audio_element, sync_audio_time } from "./audio_clip_sync";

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
  const latest = useRef({ entry, playing });
  latest.current = { entry, playing };
  const attempt = useRef(0);
  const previousClipTime = useRef(entry.clipTime);
  const loadedUrl = useRef(url);
  const drift = useRef<AudioDriftCorrector | null>(null);
  drift.current ??= new AudioDriftCorrector();

  const sync = useCallback((force: boolean) => {
    const element = ref.current;
    if (!element) return;
    const before = element.currentTime;
    sync_audio_time(element, latest.current.entry, latest.current.playing, force);
    if (element.currentTime !== before || force) drift.current!.noteSeek();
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
    if (audio_is_running(element)) {
      drift.current!.correct(element, entry);
    } else if (is_playhead_jump(previous, entry.clipTime)) {
      // A loop or a seek back to where the media had ended.
      sync(true);
      if (!muted && url) play_audio_element(element);
    }
  }, [entry, playing, muted, url, sync]);

  const syncOnLoad = () => sync(!latest.current.playing);
  return <audio ref={ref} preload="auto" src={url} onCanPlay={syncOnLoad} onLoadedMetadata={syncOnLoad} />;
}
