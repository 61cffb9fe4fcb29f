import { memo, type KeyboardEvent, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import type { AudioLayer, MediaItem, VideoLayer } from "../project/model";
import { useI18n } from "../i18n/I18nProvider";
import type { RowKind } from "./insertion_place";
import { TimelineClip, type ClipHandlers } from "./TimelineClip";

export interface LabelHandlers {
  labelPointerDown(event: PointerEvent, layer: VideoLayer | AudioLayer, kind: RowKind): void;
  labelClick(event: MouseEvent | KeyboardEvent, layer: VideoLayer | AudioLayer, kind: RowKind): void;
  labelContextMenu(event: MouseEvent, layer: VideoLayer | AudioLayer, kind: RowKind): void;
}

/** What an all-surface label shows in place of the layer's name. */
export interface SurfaceLabel {
  name: string;
  enabled: boolean;
  thumbnail?: ReactNode;
}

interface TimelineLayerRowProps {
  layer: VideoLayer | AudioLayer;
  kind: RowKind;
  pixelsPerSecond: number;
  laneWidth: number;
  selectedClipId: string | null;
  layerSelected: boolean;
  readOnly: boolean;
  mediaById: ReadonlyMap<string, MediaItem>;
  surfaceLabel?: SurfaceLabel;
  clipHandlers: ClipHandlers;
  labelHandlers: LabelHandlers;
}

export const TimelineLayerRow = memo(function TimelineLayerRow(props: TimelineLayerRowProps) {
  const { layer, kind, pixelsPerSecond, laneWidth, selectedClipId, layerSelected, readOnly, mediaById, surfaceLabel, clipHandlers, labelHandlers } = props;
  const { t } = useI18n();
  const visual = kind === "video" ? (layer as VideoLayer).clips : [];
  const audio = kind === "video" ? (layer as VideoLayer).audioClips : (layer as AudioLayer).clips;
  const flags = surfaceLabel
    ? surfaceLabel.enabled ? [] : [t("timeline.disabled")]
    : [...(layer.enabled ? [] : [t("timeline.disabled")]), ...(layer.locked ? [t("inspector.locked").toLocaleLowerCase()] : [])];
  const media = (id: string) => mediaById.get(id);
  return (
    <div className={`timeline-layer-row ${kind}${layerSelected ? " selected" : ""}`} data-layer-id={layer.id} data-layer-kind={kind}>
      <div
        className="timeline-layer-label"
        role="button"
        tabIndex={0}
        aria-pressed={layerSelected}
        onPointerDown={(event) => labelHandlers.labelPointerDown(event, layer, kind)}
        onClick={(event) => labelHandlers.labelClick(event, layer, kind)}
        onContextMenu={(event) => labelHandlers.labelContextMenu(event, layer, kind)}
        onKeyDown={(event) => {
          // Enter selects; Space stays the editor's play key.
          if (event.key === "Enter") {
            event.preventDefault();
            labelHandlers.labelClick(event, layer, kind);
          }
        }}
      >
        {surfaceLabel?.thumbnail}
        <span className="timeline-layer-name" title={surfaceLabel?.name ?? layer.name}>{surfaceLabel?.name ?? layer.name}</span>
        {flags.map((flag) => (
          <span key={flag} className="timeline-layer-flag">{flag}</span>
        ))}
      </div>
      <div className="clip-lane" data-layer-id={layer.id} data-layer-kind={kind} style={{ width: laneWidth }}>
        {visual.map((clip) => (
          <TimelineClip key={clip.id} clip={clip} layerId={layer.id} kind="visual" pixelsPerSecond={pixelsPerSecond}
            selected={clip.id === selectedClipId} readOnly={readOnly}
            media={"mediaItemId" in clip ? media(clip.mediaItemId) : undefined} handlers={clipHandlers} />
        ))}
        {audio.map((clip) => (
          <TimelineClip key={clip.id} clip={clip} layerId={layer.id} kind="audio" pixelsPerSecond={pixelsPerSecond}
            selected={clip.id === selectedClipId} readOnly={readOnly} media={media(clip.mediaItemId)} handlers={clipHandlers} />
        ))}
      </div>
    </div>
  );
});
