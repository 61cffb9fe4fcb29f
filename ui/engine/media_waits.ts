// Waiting for a media element to be able to play, or to finish a seek, with
// a time limit: a broken or slow file never holds a view up for long.

export const MEDIA_WAIT_LIMIT_MS = 1500;
/** Seeks closer than this to the current time are not made. */
export const SEEK_THRESHOLD_S = 0.001;

const can_play_ahead = (element: HTMLMediaElement) => element.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA;

// Answers the first of the events' outcomes or false at the time limit, then
// removes its listeners.
export function first_outcome(element: HTMLMediaElement, outcomes: Record<string, () => boolean>, limitMs: number): Promise<boolean> {
  return new Promise((resolve) => {
    const handlers = new Map<string, () => void>();
    const finish = (value: boolean) => {
      clearTimeout(timer);
      for (const [name, handler] of handlers) element.removeEventListener(name, handler);
      resolve(value);
    };
    const timer = setTimeout(() => finish(false), limitMs);
    for (const [name, outcome] of Object.entries(outcomes)) {
      const handler = () => finish(outcome());
      handlers.set(name, handler);
      element.addEventListener(name, handler);
    }
  });
}

export function wait_until_playable(element: HTMLMediaElement, limitMs = MEDIA_WAIT_LIMIT_MS): Promise<boolean> {
  if (can_play_ahead(element)) return Promise.resolve(true);
  const now_playable = () => can_play_ahead(element);
  return first_outcome(element, { loadeddata: now_playable, canplay: now_playable, error: () => false }, limitMs);
}

export function wait_for_seek(element: HTMLMediaElement, limitMs = MEDIA_WAIT_LIMIT_MS): Promise<boolean> {
  if (!element.seeking) return Promise.resolve(true);
  return first_outcome(element, { seeked: () => true, error: () => false }, limitMs);
}

export async function seek_video_and_wait(
  element: HTMLMediaElement,
  time: number,
  clipDuration: number,
  { seek = true }: { seek?: boolean } = {},
): Promise<boolean> {
  if (element.readyState < HTMLMediaElement.HAVE_METADATA) await wait_until_playable(element);
  if (seek && element.readyState >= HTMLMediaElement.HAVE_METADATA) {
    const known = Number.isFinite(element.duration) && element.duration !== 0 ? element.duration : clipDuration;
    const target = Math.max(0, Math.min(time, known));
    if (Number.isFinite(target) && Math.abs(target - element.currentTime) > SEEK_THRESHOLD_S) {
      element.currentTime = target;
      await wait_for_seek(element);
    }
  }
  return wait_until_playable(element);
}
