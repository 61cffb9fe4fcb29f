// Cutting one clip into parts. The head keeps the clip's fade in and the tail
// its fade out, each limited to half its part, so a cut never fades out and in.
import { limit_clip_fades } from "./sequence_sync";

interface Timed {
  start: number;
  duration: number;
  sourceIn: number;
  fadeIn?: number;
  fadeOut?: number;
}

export function head_part<T extends Timed>(clip: T, duration: number): T {
  const head = { ...clip, duration };
  delete head.fadeOut;
  return limit_clip_fades(head);
}

export function tail_part<T extends Timed>(clip: T, start: number, duration: number, sourceIn: number): T {
  const tail = { ...clip, start, duration, sourceIn };
  delete tail.fadeIn;
  return limit_clip_fades(tail);
}
