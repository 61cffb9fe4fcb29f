// Which source frame a video clip shows at a clip time: the engine's rule,
// the nearest frame. A page's video element shows the frame whose span holds
// its time, so it is sent just inside that frame: past the frame's start by
// enough to cover time stamps kept in whole milliseconds, never by a
// quarter frame or more.

export function source_frame_index(clipTime: number, fps: number): number {
  return Math.max(0, Math.round(clipTime * fps));
}

/** The element time that shows the engine's frame; the time itself where the rate is unknown. */
export function source_frame_time(clipTime: number, fps: number | undefined): number {
  if (fps === undefined || !(fps > 0) || !Number.isFinite(fps) || !Number.isFinite(clipTime)) return clipTime;
  return (source_frame_index(clipTime, fps) + Math.min(0.25, 0.002 * fps)) / fps;
}
