import { memo, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import type { AudioClip, MediaItem, VisualClip } from "../project/model";
import { preview_source_url } from "../preview/preview_sources";
import { useI18n } from "../i18n/I18nProvider";
import { ClipFilmstrip } from "./ClipFilmstrip";
import { clip_box } from "./geometry";

export type ClipKind = "visual" | "audio";
export type TrimEdge = "start" | "end";
export type FadeSide = "in" | "out";
type AnyClip = VisualClip | AudioClip;

/** What a press on a clip or one of its handles starts; one object for every clip. */
export interface ClipHandlers {
  clipPointerDown(event: PointerEvent, clip: AnyClip, layerId: string, kind: ClipKind): void;
  clipClick(event: MouseEvent, clip: AnyClip, kind: ClipKind): void;
  clipContextMenu(event: MouseEvent, clip: AnyClip, kind: ClipKind): void;
  clipKeyDown(event: KeyboardEvent, clip: AnyClip, kind: ClipKind): void;
  trimPointerDown(event: PointerEvent, clip: AnyClip, layerId: string, edge: TrimEdge): void;
  fadePointerDown(event: PointerEvent, clip: VisualClip, side: FadeSide): void;
}

const FADING = new Set(["video", "image", "particle"]);
// Small frames: a proxy serves them as well as the file.
const FILMSTRIP_QUALITY = "720p";

interface TimelineClipProps {
  clip: AnyClip;
  layerId: string;
  kind: ClipKind;
  pixelsPerSecond: number;
  selected: boolean;
  readOnly: boolean;
  media: MediaItem | undefined;
  handlers: ClipHandlers;
}

export const TimelineClip = memo(function TimelineClip({ clip, layerId, kind, pixelsPerSecond, selected, readOnly, media, handlers }: TimelineClipProps) {
  const { t } = useI18n();
  const box = clip_box(clip.start, clip.duration, pixelsPerSecond);
  const fades = clip.type !== "audio" && FADING.has(clip.type) ? (clip as VisualClip & { fadeIn?: number; fadeOut?: number }) : null;
  const fadeIn = fades?.fadeIn ?? 0;
  const fadeOut = fades?.fadeOut ?? 0;
  const url = clip.type === "video" && media ? preview_source_url(media, FILMSTRIP_QUALITY, false, false) : undefined;
  const className = `timeline-clip timeline-clip-${clip.type}${selected ? " selected" : ""}`;
  return (
    <div
      className={className}
      data-clip-id={clip.id}
      style={{ left: box.left, width: box.width }}
      role="button"
      tabIndex={0}
      aria-pressed={selected}
      aria-label={`${clip.name} ${clip.start}s - ${Math.round((clip.start + clip.duration) * 100) / 100}s`}
      title={clip.name}
      onPointerDown={(event) => handlers.clipPointerDown(event, clip, layerId, kind)}
      onClick={(event) => handlers.clipClick(event, clip, kind)}
      onContextMenu={(event) => handlers.clipContextMenu(event, clip, kind)}
      onKeyDown={(event) => handlers.clipKeyDown(event, clip, kind)}
    >
      {url ? <ClipFilmstrip url={url} sourceIn={clip.sourceIn} duration={clip.duration} mediaDuration={media?.duration} /> : null}
      {fades && fadeIn > 0 ? <div className="timeline-clip-fade fade-in" style={{ width: fadeIn * pixelsPerSecond }} /> : null}
      {fades && fadeOut > 0 ? <div className="timeline-clip-fade fade-out" style={{ width: fadeOut * pixelsPerSecond }} /> : null}
      <span className="timeline-clip-name">{clip.name}</span>
      {readOnly ? null : (
        <>
          <div
            className="timeline-clip-trim start"
            title={t("timeline.resizeStart")}
            onPointerDown={(event) => handlers.trimPointerDown(event, clip, layerId, "start")}
          />
          <div
            className="timeline-clip-trim end"
            title={t("timeline.resizeEnd")}
            onPointerDown={(event) => handlers.trimPointerDown(event, clip, layerId, "end")}
          />
          {fades ? (
            <>
              <div
                className="timeline-clip-fade-handle in"
                title={`Fade In ${fadeIn}s`}
                style={{ left: Math.max(4, fadeIn * pixelsPerSecond) }}
                onPointerDown={(event) => handlers.fadePointerDown(event, fades, "in")}
              />
              <div
                className="timeline-clip-fade-handle out"
                title={`Fade Out ${fadeOut}s`}
                style={{ right: Math.max(4, fadeOut * pixelsPerSecond) }}
                onPointerDown={(event) => handlers.fadePointerDown(event, fades, "out")}
              />
            </>
          ) : null}
        </>
      )}
    </div>
  );
});
