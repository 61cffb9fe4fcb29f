import type { KeyboardEvent, MouseEvent, PointerEvent } from "react";
import type { MarkerKind } from "./drag_math";
import { LABEL_COLUMN_PX } from "./geometry";
import { FlagIcon } from "./icons";

interface TimelineMarkerHandleProps {
  marker: MarkerKind;
  time: number;
  pixelsPerSecond: number;
  editable: boolean;
  onPointerDown(event: PointerEvent, marker: MarkerKind): void;
  onContextMenu(event: MouseEvent, marker: MarkerKind): void;
  /** Keyboard moves: arrows by 0.1 s, with Shift by 1 s. */
  onNudge(marker: MarkerKind, by: number): void;
}

export function marker_label(marker: MarkerKind, time: number): string {
  return `${marker === "in" ? "In Point" : "Out Point"} ${time}s`;
}

export function TimelineMarkerHandle({ marker, time, pixelsPerSecond, editable, onPointerDown, onContextMenu, onNudge }: TimelineMarkerHandleProps) {
  const label = marker_label(marker, time);
  return (
    <div
      className={`timeline-marker ${marker}${editable ? "" : " read-only"}`}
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
