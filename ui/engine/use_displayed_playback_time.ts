// The time a view shows: the given time while paused, else the clock read at
// the view's own frame rate (at most its sequence's fps, 60 at most).
import { useEffect, useRef, useState } from "react";
import { displayed_time_interval_ms, now_ms, read_playback_clock, type PlaybackClockHolder } from "./playback_clock";

/** Smaller changes are not worth a render. */
const SHOWN_TIME_STEP_S = 0.0005;

export function use_displayed_playback_time(
  time: number,
  playing: boolean,
  holder: PlaybackClockHolder | null | undefined,
  duration: number | undefined,
  fps: number | undefined,
): number {
  // The state only brings the next render; the ref holds the time shown.
  // Every render reads the clock anew: a render can come long after the
  // frame that asked for it (on a busy page), or between frames (a new clock
  // from the editor), and media kept in step with a stale time would be
  // sent back to it.
  const [, setShown] = useState(time);
  const shownRef = useRef(time);
  const follows = playing && !!holder && duration !== undefined;
  shownRef.current = follows ? read_playback_clock(holder.current, duration) : time;

  useEffect(() => {
    if (!follows || !holder || duration === undefined) return;
    const interval = displayed_time_interval_ms(fps);
    const show = (t: number) => {
      shownRef.current = t;
      setShown(t);
    };
    let lastRead = Number.NEGATIVE_INFINITY;
    let frameId = requestAnimationFrame(function frame() {
      const clock = holder.current;
      if (!clock.isPlaying) {
        show(clock.currentTime);
        return;
      }
      const n = now_ms();
      if (n - lastRead >= interval) {
        lastRead = n;
        const t = read_playback_clock(clock, duration, n);
        if (Math.abs(t - shownRef.current) > SHOWN_TIME_STEP_S) show(t);
      }
      frameId = requestAnimationFrame(frame);
    });
    return () => cancelAnimationFrame(frameId);
  }, [follows, holder, duration, fps]);

  return shownRef.current;
}
