import { useLayoutEffect, useRef, useState } from "react";
import type { KeyboardEvent, MouseEvent, PointerEvent, Ref } from "react";
import type { MarkerKind } from "./drag_math";
import { LABEL_COLUMN_PX } from "./geometry";
import { FlagIcon } from "./icons";

interface MarkerHandlers {
  onPointerDown(event: PointerEvent, marker: MarkerKind): void;
  onContextMenu(event: MouseEvent, marker: MarkerKind): void;
  /** Keyboard moves: arrows by 0.1 s, with Shift by 1 s. */
  onNudge(marker: MarkerKind, by: number): void;
}

interface TimelineMarkersProps extends MarkerHandlers {
  inPoint: number | undefined;
  outPoint: number | undefined;
  pixelsPerSecond: number;
  editable: boolean;
}

/** Which side of its time a marker's flag and label hang on. */
type MarkerSide = "after" | "before";

export function marker_label(marker: MarkerKind, time: number): string {
  return `${marker === "in" ? "In Point" : "Out Point"} ${time}s`;
}

/**
 * The in and out markers on the ruler. They face into the range; when the
 * range is too narrow for both, they turn outward so that they never cover
 * each other (the in point is always before the out point).
 */
export function TimelineMarkers({ inPoint, outPoint, pixelsPerSecond, editable, ...handlers }: TimelineMarkersProps) {
  const inRef = useRef<HTMLDivElement>(null);
  const outRef = useRef<HTMLDivElement>(null);
  const [crowded, setCrowded] = useState(false);
  useLayoutEffect(() => {
    // The widths do not depend on the side, so turning cannot flip back and forth.
    const [inBox, outBox] = [inRef.current, outRef.current];
    if (inPoint === undefined || outPoint === undefined || !inBox || !outBox) setCrowded(false);
    else setCrowded((outPoint - inPoint) * pixelsPerSecond < inBox.offsetWidth + outBox.offsetWidth);
  }, [inPoint, outPoint, pixelsPerSecond]);
  const marker = (kind: MarkerKind, time: number | undefined, ref: Ref<HTMLDivElement>, side: MarkerSide) =>
    time === undefined ? null : (
      <TimelineMarkerHandle marker={kind} time={time} side={side} ref={ref} pixelsPerSecond={pixelsPerSecond} editable={editable} {...handlers} />
    );
  return (
    <>
      {marker("in", inPoint, inRef, crowded ? "before" : "after")}
      {marker("out", outPoint, outRef, crowded ? "after" : "before")}
    </>
  );
}

interface TimelineMarkerHandleProps extends MarkerHandlers {
  marker: MarkerKind;
  time: number;
  side: MarkerSide;
  ref: Ref<HTMLDivElement>;
  pixelsPerSecond: number;
  editable: boolean;
}

function TimelineMarkerHandle({ marker, time, side, ref, pixelsPerSecond, editable, onPointerDown, onContextMenu, onNudge }: TimelineMarkerHandleProps) {
  const label = marker_label(marker, time);
  return (
    <div
      ref={ref}
      className={`timeline-marker ${marker} ${side}${editable ? "" : " read-only"}`}
      style={{ left: LABEL_COLUMN_PX + time * pixelsPerSecond }}
      title={label}
      aria-label={label}
      role="slider"
      aria-valuenow={time}
      tabIndex={editable ? 0 : -1}
      onPointerDown={(event) => onPointerDown(event, marker)}
      onContextMenu={(event) => onContextMenu(event, marker)}
      onKeyDown={(event: KeyboardEvent) => {
        if (!editable || (event.key !== "ArrowLeft" && event.key !== "ArrowRight")) return;
        event.preventDefault();
        onNudge(marker, (event.key === "ArrowLeft" ? -1 : 1) * (event.shiftKey ? 1 : 0.1));
      }}
    >
      <FlagIcon />
      <span className="timeline-marker-label">{label}</span>
    </div>
  );
}
