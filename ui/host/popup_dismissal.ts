// What every popup menu shares: a press outside it, a scroll anywhere, a
// window resize or Escape closes it, and Up and Down move between the items
// that can be chosen.
import { useEffect, useRef, type RefObject } from "react";

/** Closes the popup in `menu` on the events above; `pressIsInside` names presses that do not count as outside. */
export function usePopupDismissal(menu: RefObject<HTMLElement | null>, onClose: () => void, pressIsInside?: (target: Node) => boolean): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const insideRef = useRef(pressIsInside);
  insideRef.current = pressIsInside;

  useEffect(() => {
    const close = () => closeRef.current();
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (menu.current?.contains(target) || insideRef.current?.(target))) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("keydown", onKey);
    };
  }, [menu]);
}

/** Up and Down: the next enabled item, wrapping; from none, the first or the last. */
export function move_menu_focus(menu: HTMLElement, step: number): void {
  const items = [...menu.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)')];
  if (items.length === 0) return;
  const index = items.indexOf(document.activeElement as HTMLButtonElement);
  const next = index === -1 ? (step > 0 ? 0 : items.length - 1) : (index + step + items.length) % items.length;
  items[next]!.focus();
}
