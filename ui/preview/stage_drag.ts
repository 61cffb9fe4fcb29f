// Follows one stage drag from its press: the stage element captures the
// pointer and window listeners follow it. A release ends the drag; a pointer
// cancel or a lost capture (the system took the pointer) cancels it. Either
// way every listener goes, so nothing is left behind to act later.
export interface StageDragHandlers {
  move(event: PointerEvent): void;
  end(event: PointerEvent): void;
  cancel(): void;
}

/**
 * Starts following; the returned function cancels the drag (used when the
 * stage goes away mid-drag). A pan follows without capturing: a captured
 * right press would take the context menu from the handle under it.
 */
export function follow_stage_drag(captureElement: Element, pointerId: number, handlers: StageDragHandlers, capture = true): () => void {
  let done = false;
  const finish = () => {
    done = true;
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", cancel);
    captureElement.removeEventListener("lostpointercapture", lost);
    if (captureElement.hasPointerCapture?.(pointerId)) captureElement.releasePointerCapture(pointerId);
  };
  const move = (event: PointerEvent) => {
    if (event.pointerId === pointerId) handlers.move(event);
  };
  const up = (event: PointerEvent) => {
    if (event.pointerId !== pointerId) return;
    finish();
    handlers.end(event);
  };
  const cancel = (event: PointerEvent) => {
    if (event.pointerId === pointerId) abort();
  };
  const lost = (event: Event) => {
    if ((event as PointerEvent).pointerId === pointerId) abort();
  };
  const abort = () => {
    if (done) return;
    finish();
    handlers.cancel();
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", cancel);
  if (!capture) return abort;
  captureElement.addEventListener("lostpointercapture", lost);
  try {
    captureElement.setPointerCapture?.(pointerId);
  } catch {
    // A pointer that is already gone cannot be captured; its window events still end the drag.
  }
  return abort;
}
