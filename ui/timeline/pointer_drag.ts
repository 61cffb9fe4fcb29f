// Follows one pointer from its press to its release with window listeners,
// removed again at the release.
export interface PointerDragHandlers {
  move(event: PointerEvent): void;
  /** Also called when the browser cancels the pointer: the drag ends where it got to. */
  end(event: PointerEvent): void;
}

export function follow_pointer(pointerId: number, handlers: PointerDragHandlers): void {
  const move = (event: PointerEvent) => {
    if (event.pointerId === pointerId) handlers.move(event);
  };
  const end = (event: PointerEvent) => {
    if (event.pointerId !== pointerId) return;
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", end);
    window.removeEventListener("pointercancel", end);
    handlers.end(event);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", end);
  window.addEventListener("pointercancel", end);
}

/** Body classes that tell other views a timeline drag is running. */
export function set_body_class(name: string, on: boolean): void {
  document.body.classList.toggle(name, on);
}
