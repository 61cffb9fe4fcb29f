// Every video element inside a panel plays at the editor's rate, including
// elements added to the panel later.
import { useEffect, type RefObject } from "react";

export function apply_playback_rate(container: ParentNode, rate: number): void {
  for (const video of container.querySelectorAll("video")) {
    if (video.playbackRate !== rate) video.playbackRate = rate;
  }
}

export function use_panel_playback_rate(panel: RefObject<HTMLElement | null>, rate: number): void {
  useEffect(() => {
    const element = panel.current;
    if (!element) return;
    apply_playback_rate(element, rate);
    const observer = new MutationObserver(() => apply_playback_rate(element, rate));
    observer.observe(element, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [panel, rate]);
}
