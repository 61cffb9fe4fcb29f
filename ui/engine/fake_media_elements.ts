// Media elements for tests: jsdom loads and plays nothing, so every media
// element gets a small state the test drives (ready state, time, play and
// pause, seeking), and the calls made on it are recorded.
import { vi } from "vitest";

export interface FakeMediaState {
  paused: boolean;
  ended: boolean;
  seeking: boolean;
  currentTime: number;
  duration: number;
  readyState: number;
  playbackRate: number;
  seeks: number[];
  plays: number;
  loads: number;
  /** What the next play() answers; a rejection stands for a refused autoplay. */
  playResult: () => Promise<void>;
}

const states = new WeakMap<HTMLMediaElement, FakeMediaState>();

export function media_state(element: HTMLMediaElement): FakeMediaState {
  let state = states.get(element);
  if (!state) {
    state = {
      paused: true,
      ended: false,
      seeking: false,
      currentTime: 0,
      duration: Number.NaN,
      readyState: 0,
      playbackRate: 1,
      seeks: [],
      plays: 0,
      loads: 0,
      playResult: () => Promise.resolve(),
    };
    states.set(element, state);
  }
  return state;
}

/** Makes an element ready to play and tells its listeners. */
export function make_playable(element: HTMLMediaElement, duration = 60): void {
  const state = media_state(element);
  state.readyState = HTMLMediaElement.HAVE_ENOUGH_DATA;
  state.duration = duration;
  element.dispatchEvent(new Event("loadedmetadata"));
  element.dispatchEvent(new Event("canplay"));
}

export function install_fake_media_elements(): () => void {
  const proto = HTMLMediaElement.prototype;
  const field = (name: keyof FakeMediaState, writable = false) => ({
    configurable: true,
    get(this: HTMLMediaElement) {
      return media_state(this)[name];
    },
    ...(writable
      ? {
          set(this: HTMLMediaElement, value: number) {
            const state = media_state(this);
            if (name === "currentTime") state.seeks.push(value);
            (state as unknown as Record<string, number>)[name] = value;
          },
        }
      : {}),
  });
  const restore = [
    vi.spyOn(proto, "play").mockImplementation(function (this: HTMLMediaElement) {
      const state = media_state(this);
      state.plays += 1;
      const result = state.playResult();
      result.then(
        () => {
          state.paused = false;
        },
        () => {},
      );
      return result;
    }),
    vi.spyOn(proto, "pause").mockImplementation(function (this: HTMLMediaElement) {
      media_state(this).paused = true;
    }),
    vi.spyOn(proto, "load").mockImplementation(function (this: HTMLMediaElement) {
      media_state(this).loads += 1;
    }),
  ];
  const names: [keyof FakeMediaState, boolean][] = [
    ["paused", false],
    ["ended", false],
    ["seeking", false],
    ["readyState", false],
    ["duration", false],
    ["currentTime", true],
    ["playbackRate", true],
  ];
  const saved = names.map(([name]) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const);
  for (const [name, writable] of names) Object.defineProperty(proto, name, field(name, writable));
  return () => {
    for (const spy of restore) spy.mockRestore();
    for (const [name, descriptor] of saved) {
      if (descriptor) Object.defineProperty(proto, name, descriptor);
      else delete (proto as unknown as Record<string, unknown>)[name];
    }
  };
}
