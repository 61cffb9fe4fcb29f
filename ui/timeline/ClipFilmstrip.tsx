import { memo, useEffect, useState } from "react";
import { cached_filmstrip, request_filmstrip, type FilmstripRequest } from "./filmstrip";

interface ClipFilmstripProps {
  url: string;
  sourceIn: number;
  duration: number;
  mediaDuration?: number;
}

/** A video clip's frames behind its name; empty while loading or after a failure. */
export const ClipFilmstrip = memo(function ClipFilmstrip({ url, sourceIn, duration, mediaDuration }: ClipFilmstripProps) {
  const [frames, setFrames] = useState<string[]>(() => cached_filmstrip({ url, sourceIn, duration }) ?? []);

  useEffect(() => {
    const request: FilmstripRequest = { url, sourceIn, duration };
    if (mediaDuration !== undefined) request.mediaDuration = mediaDuration;
    const cached = cached_filmstrip(request);
    if (cached) {
      setFrames(cached);
      return;
    }
    setFrames([]);
    // Frames wait while a drag runs: the strip is redrawn for the final values.
    let cancelCapture: (() => void) | null = null;
    const timer = setTimeout(() => {
      cancelCapture = request_filmstrip(request, setFrames);
    }, document.body.classList.contains("timeline-dragging") ? 400 : 0);
    return () => {
      clearTimeout(timer);
      cancelCapture?.();
    };
  }, [url, sourceIn, duration, mediaDuration]);

  if (frames.length === 0) return null;
  return (
    <div className="timeline-clip-filmstrip" aria-hidden="true">
      {frames.map((frame, index) => (
        <img key={index} src={frame} alt="" draggable={false} />
      ))}
    </div>
  );
});
