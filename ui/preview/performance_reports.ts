// How often an output page tells the editor how it plays. The renderer has
// figures after every frame it draws; the editor only needs them for its
// stutter prompt, and a message a frame costs both pages a render each.
import type { PerformanceMessage } from "./projection_protocol";

export type PerformanceFigures = Omit<PerformanceMessage, "type">;

/** Reports go out at most this often, as the native road's are polled. */
export const PERFORMANCE_REPORT_MS = 250;

/** Passes on the first report, then one per interval; a start or stop of playback (fps appearing or gone) at once. */
export function create_performance_reporter(send: (figures: PerformanceFigures) => void, now: () => number = () => performance.now()) {
  let sentAt = Number.NEGATIVE_INFINITY;
  let sentPlaying: boolean | null = null;
  return (figures: PerformanceFigures) => {
    const playing = figures.fps !== null;
    const at = now();
    if (playing === sentPlaying && at - sentAt < PERFORMANCE_REPORT_MS) return;
    sentAt = at;
    sentPlaying = playing;
    send(figures);
  };
}
