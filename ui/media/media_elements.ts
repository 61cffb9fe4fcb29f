// What the webview's own image and media elements can learn of a file. Every
// load is bounded: an element that never answers counts as a failed load, so
// no import or queue waits on it for the page's life.
import { measured_duration } from "../project/media";

export const ELEMENT_LOAD_LIMIT_MS = 10_000;

export interface ElementInfo {
  duration?: number;
  width?: number;
  height?: number;
}

/** How files are measured; tests put a fake in place of the real elements. */
export interface ElementProbe {
  /** The natural size, or null when the image cannot be loaded. */
  image(url: string): Promise<ElementInfo | null>;
  /** Duration (and video size), or null when the element reports an error. */
  media(url: string, kind: "video" | "audio"): Promise<ElementInfo | null>;
}

/** Settles with `read()` at the first of the element's events, null on error or after the limit. */
function bounded_load<T>(target: HTMLElement, okEvent: string, read: () => T, limitMs: number, cleanup: () => void): Promise<T | null> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (value: T | null) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      target.removeEventListener(okEvent, onOk);
      target.removeEventListener("error", onError);
      cleanup();
      resolve(value);
    };
    const onOk = () => finish(read());
    const onError = () => finish(null);
    const timer = setTimeout(() => finish(null), limitMs);
    target.addEventListener(okEvent, onOk);
    target.addEventListener("error", onError);
  });
}

function positive(value: number): number | undefined {
  return value > 0 ? value : undefined;
}

export function load_image_size(url: string, limitMs = ELEMENT_LOAD_LIMIT_MS): Promise<ElementInfo | null> {
  const image = new Image();
  const loaded = bounded_load(image, "load", () => ({ width: positive(image.naturalWidth), height: positive(image.naturalHeight) }), limitMs, () => {});
  image.src = url;
  return loaded;
}

/** Loads metadata only; the element lets go of its source afterwards. */
export function load_media_info(url: string, kind: "video" | "audio", limitMs = ELEMENT_LOAD_LIMIT_MS): Promise<ElementInfo | null> {
  const element = document.createElement(kind);
  element.preload = "metadata";
  element.muted = true;
  const read = (): ElementInfo => {
    const info: ElementInfo = { duration: measured_duration(element.duration) };
    if (element instanceof HTMLVideoElement) {
      info.width = positive(element.videoWidth);
      info.height = positive(element.videoHeight);
    }
    return info;
  };
  const loaded = bounded_load(element, "loadedmetadata", read, limitMs, () => {
    element.removeAttribute("src");
    element.load();
  });
  element.src = url;
  return loaded;
}

export const browser_element_probe: ElementProbe = {
  image: (url) => load_image_size(url),
  media: (url, kind) => load_media_info(url, kind),
};
