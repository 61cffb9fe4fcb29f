// The source viewer of a selected video: play and scrub it, mark an in and an
// out point, and add the marked range to the timeline or as a new surface.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { MediaItem } from "../project/model";
import { active_sequence, is_timeline_selection } from "../project/selection";
import type { ProjectState } from "../project/state";
import { projectStore } from "../project/store";
import { useI18n } from "../i18n/I18nProvider";
import { placement_from_marks, type SourceMarks } from "./drop_handling";
import { media_preview_url } from "./library";

export interface SourceVideoPaneProps {
  addButtonLabel: string;
  duration: number;
  inPoint: number;
  outPoint: number;
  item: MediaItem;
  onAddAtCurrentTime: () => void;
  onSetIn: (time: number) => void;
  onSetOut: (time: number) => void;
  videoRef?: RefObject<HTMLVideoElement | null>;
}

const percent = (value: number, duration: number) => `${duration > 0 ? (Math.min(value, duration) / duration) * 100 : 0}%`;

export function SourceVideoPane({ addButtonLabel, duration, inPoint, outPoint, item, onAddAtCurrentTime, onSetIn, onSetOut, videoRef }: SourceVideoPaneProps) {
  const { t } = useI18n();
  const ownRef = useRef<HTMLVideoElement | null>(null);
  const ref = videoRef ?? ownRef;
  const [time, setTime] = useState(0);
  const url = media_preview_url(item);
  // The address the element refused: told in words, not shown as black.
  const [refusedUrl, setRefusedUrl] = useState<string | null>(null);
  useEffect(() => setTime(0), [url]);
  const refused = url !== undefined && refusedUrl === url;
  const shownIn = Math.min(inPoint, duration);
  const shownOut = Math.min(outPoint, duration);
  const scrub = (value: number) => {
    setTime(value);
    if (ref.current) ref.current.currentTime = value;
  };
  return (
    <div className="source-video-pane-body">
      {url && !refused ? (
        <video
          ref={ref}
          className="source-video-element"
          src={url}
          controls
          playsInline
          preload="metadata"
          onTimeUpdate={(event) => setTime(event.currentTarget.currentTime)}
          onSeeked={(event) => setTime(event.currentTarget.currentTime)}
          onError={() => setRefusedUrl(url)}
        />
      ) : (
        <div className="source-video-empty">
          <strong>{t("media.noPreview")}</strong>
          <span>{item.type !== "sequence" && item.missing ? t("media.missingSource") : refused ? t("media.loadFailed") : t("media.noLoadedPreview")}</span>
        </div>
      )}
      <div className="source-scrubber">
        <span className="source-scrubber-range" style={{ left: percent(shownIn, duration), width: `calc(${percent(shownOut, duration)} - ${percent(shownIn, duration)})` }} />
        <span className="source-scrubber-mark" style={{ left: percent(shownIn, duration) }} />
        <span className="source-scrubber-mark" style={{ left: percent(shownOut, duration) }} />
        <input
          type="range"
          min={0}
          max={duration}
          step={0.01}
          value={Math.min(time, duration)}
          disabled={duration === 0}
          aria-label={t("preview.sourceTime")}
          onChange={(event) => scrub(Number(event.currentTarget.value))}
        />
      </div>
      <div className="source-controls">
        <span className="source-time">
          {time.toFixed(2)}s / {duration.toFixed(2)}s
        </span>
        <button type="button" className="media-text-button" title={t("preview.setInTitle")} aria-label={t("preview.setIn")} onClick={() => onSetIn(time)}>
          In
        </button>
        <button type="button" className="media-text-button" title={t("preview.setOutTitle")} aria-label={t("preview.setOut")} onClick={() => onSetOut(time)}>
          Out
        </button>
        <span className="source-time">{t("preview.range", shownIn.toFixed(2), shownOut.toFixed(2))}</span>
        <button type="button" className="media-text-button" onClick={onAddAtCurrentTime}>
          {addButtonLabel}
        </button>
      </div>
    </div>
  );
}

/** The add button makes a surface unless the selection says where on a timeline the item goes. */
export function source_add_creates_surface(state: ProjectState): boolean {
  const type = state.selection.type;
  return state.selectedSurfaceIds.length === 0 && !is_timeline_selection(state.selection) && type !== "output" && type !== "projectionTarget" && type !== "sequence";
}

/** The video layer the add button places the item on: last selected, else selected, else the first. */
function target_video_layer(state: ProjectState): string | undefined {
  const sequence = active_sequence(state.project);
  if (!sequence) return undefined;
  const ids = new Set(sequence.videoLayers.map((layer) => layer.id));
  const lastSelected = [...state.selectedLayerIds].reverse().find((id) => ids.has(id));
  if (lastSelected) return lastSelected;
  if (state.selection.type === "videoLayer" && ids.has(state.selection.id)) return state.selection.id;
  return sequence.videoLayers[0]?.id;
}

/** The add button: a new surface, or the marked range at the playhead. */
export function add_source_item(item: MediaItem, marks: SourceMarks | undefined): void {
  const state = projectStore.getState();
  const options = placement_from_marks(item, marks);
  if (source_add_creates_surface(state)) {
    projectStore.addMediaItemToNewSurface(item.id, { placement: options });
    return;
  }
  const layerId = target_video_layer(state);
  if (layerId) projectStore.addMediaToTimeline(item.id, layerId, state.currentTime, options);
  else projectStore.addMediaToNewVideoLayer(item.id, state.currentTime, options);
}
