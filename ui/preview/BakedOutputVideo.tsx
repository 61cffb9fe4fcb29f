// An output's baked video, kept at the output's time.
import { useEffect, useRef } from "react";
import { asset_url_of_path } from "../host/host";

export interface BakedOutputVideoProps {
  currentTime: number;
  isPlaying: boolean;
  playbackRate: number;
  path: string;
  onPlaybackError: () => void;
}

export function BakedOutputVideo({ currentTime, isPlaying, playbackRate, path, onPlaybackError }: BakedOutputVideoProps) {
  const ref = useRef<HTMLVideoElement>(null);
  const wasPlaying = useRef<boolean | null>(null);
  const url = asset_url_of_path(path);

  useEffect(() => {
    const video = ref.current;
    if (!video) return;
    video.playbackRate = playbackRate;
    const changed = wasPlaying.current !== isPlaying;
    wasPlaying.current = isPlaying;
    const duration = video.duration;
    if (!Number.isFinite(duration) || currentTime <= duration + 0.1) {
      const tolerance = !isPlaying || changed ? 0.05 : 0.5;
      if (Math.abs(video.currentTime - currentTime) > tolerance) video.currentTime = currentTime;
    }
    if (isPlaying) {
      // A play that a pause or a new source interrupted says nothing of the file.
      if (video.paused) video.play().catch((error: unknown) => (error instanceof DOMException && error.name === "NotSupportedError" ? onPlaybackError() : undefined));
    } else if (!video.paused) video.pause();
  }, [currentTime, isPlaying, playbackRate, url, onPlaybackError]);

  return <video ref={ref} className="projection-output-baked-video" src={url} muted playsInline preload="auto" onError={onPlaybackError} />;
}
