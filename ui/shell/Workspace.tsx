// The workspace grid: media panel, preview, inspector and timeline, with the
// handles that resize them.
import { useRef, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { useFrame, useFrameStore } from "./frame_context";
import { useI18n } from "../i18n/I18nProvider";
import { resized_panel_size, start_pointer_drag, type PanelResizeKind } from "./panel_resize";

const KEY_STEP = 16;

const HANDLES: readonly { kind: PanelResizeKind; className: string; label: string; orientation: "vertical" | "horizontal" }[] = [
  { kind: "left", className: "panel-resizer panel-resizer-vertical left-panel-resizer", label: "Resize media panel width", orientation: "vertical" },
  { kind: "inspector", className: "panel-resizer panel-resizer-vertical inspector-panel-resizer", label: "Resize inspector panel width", orientation: "vertical" },
  { kind: "timeline", className: "panel-resizer panel-resizer-horizontal timeline-panel-resizer", label: "Resize timeline panel height", orientation: "horizontal" },
];

export interface WorkspaceProps {
  left: ReactNode;
  preview: ReactNode;
  inspector: ReactNode;
  timeline: ReactNode;
}

export function Workspace({ left, preview, inspector, timeline }: WorkspaceProps) {
  const { t } = useI18n();
  const frame = useFrameStore();
  const gridRef = useRef<HTMLElement>(null);
  const leftWidth = useFrame((state) => state.leftPanelWidth);
  const inspectorWidth = useFrame((state) => state.inspectorWidth);
  const timelineHeight = useFrame((state) => state.timelineHeight);
  const inspectorShown = useFrame((state) => state.inspectorShown);

  const current = (kind: PanelResizeKind) => {
    const state = frame.getState();
    return kind === "left" ? state.leftPanelWidth : kind === "inspector" ? state.inspectorWidth : state.timelineHeight;
  };

  const resize = (kind: PanelResizeKind, start: number, dx: number, dy: number) => {
    const grid = gridRef.current;
    if (!grid) return;
    const state = frame.getState();
    const other = kind === "left" ? (state.inspectorShown ? state.inspectorWidth : 0) : state.leftPanelWidth;
    const { width, height } = grid.getBoundingClientRect();
    frame.setPanelSize(kind, resized_panel_size({ kind, start, dx, dy, width, height, other }));
  };

  const onPointerDown = (kind: PanelResizeKind) => (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const start = current(kind);
    start_pointer_drag(event, {
      bodyClasses: ["panel-resizing", `panel-resizing-${kind}`],
      move: (dx, dy) => resize(kind, start, dx, dy),
    });
  };

  // The arrow keys move a focused handle as a drag would.
  const onKeyDown = (kind: PanelResizeKind) => (event: KeyboardEvent<HTMLDivElement>) => {
    const vertical = kind !== "timeline";
    const keys: Record<string, number> = vertical ? { ArrowLeft: -KEY_STEP, ArrowRight: KEY_STEP } : { ArrowUp: -KEY_STEP, ArrowDown: KEY_STEP };
    const step = keys[event.key];
    if (step === undefined) return;
    event.preventDefault();
    resize(kind, current(kind), vertical ? step : 0, vertical ? 0 : step);
  };

  const style = {
    "--left-panel-width": `${leftWidth}px`,
    "--inspector-panel-width": `${inspectorWidth}px`,
    "--timeline-panel-height": `${timelineHeight}px`,
  } as CSSProperties;

  return (
    <main
      ref={gridRef}
      className={`workspace-grid ${inspectorShown ? "inspector-open" : "inspector-hidden"}`}
      aria-label={t("panel.editor")}
      style={style}
    >
      {left}
      {preview}
      {inspectorShown && inspector}
      {timeline}
      {HANDLES.filter((handle) => handle.kind !== "inspector" || inspectorShown).map((handle) => (
        <div
          key={handle.kind}
          className={handle.className}
          role="separator"
          tabIndex={0}
          aria-label={handle.label}
          aria-orientation={handle.orientation}
          aria-valuenow={current(handle.kind)}
          onPointerDown={onPointerDown(handle.kind)}
          onKeyDown={onKeyDown(handle.kind)}
        />
      ))}
    </main>
  );
}
