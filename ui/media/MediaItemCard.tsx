// One card of the media library: thumbnail, kind and duration pills, the
// processing spinner and the failure marks.
import { useEffect, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { MediaItem } from "../project/model";
import { useI18n } from "../shell/i18n/I18nProvider";
import { duration_pill_text, kind_name, kind_pill_text, media_preview_url, media_tooltip, waits_for_proxy } from "./library";
import { cached_thumbnail, request_video_thumbnail } from "./thumbnail_queue";

export interface SequenceThumbnail {
  status: "pending" | "ready" | "failed";
  dataUrl?: string;
}

export interface MediaItemCardProps {
  isSelected: boolean;
  item: MediaItem;
  sequenceThumbnail?: SequenceThumbnail;
  onSelect: (event: MouseEvent | KeyboardEvent) => void;
  onOpenSequence?: () => void;
  onContextMenu?: (event: MouseEvent) => void;
}

function Spinner() {
  return <span className="media-spinner" aria-hidden="true" />;
}

function VideoThumbnail({ item }: { item: MediaItem }) {
  const url = media_preview_url(item);
  const key = url ? `${item.id}:${url}` : "";
  const [picture, setPicture] = useState<string | null | undefined>(() => (key ? cached_thumbnail(key) : null));
  useEffect(() => {
    if (!key || !url) {
      setPicture(null);
      return;
    }
    const cached = cached_thumbnail(key);
    if (cached) {
      setPicture(cached);
      return;
    }
    setPicture(undefined);
    return request_video_thumbnail(key, url, (dataUrl) => setPicture(dataUrl));
  }, [key, url]);
  const spinning = picture === undefined || waits_for_proxy(item);
  return (
    <>
      {picture ? <img className="media-thumb-image" src={picture} alt="" draggable={false} /> : null}
      {picture === null ? <span className="media-thumb-badge">VIDEO</span> : null}
      {spinning ? <Spinner /> : null}
    </>
  );
}

function Thumbnail({ item, sequenceThumbnail }: { item: MediaItem; sequenceThumbnail?: SequenceThumbnail }) {
  const { t } = useI18n();
  if (item.type === "image") return <img className="media-thumb-image" src={item.objectUrl} alt="" draggable={false} />;
  if (item.type === "video") return <VideoThumbnail item={item} />;
  if (item.type === "sequence" && sequenceThumbnail?.status === "ready" && sequenceThumbnail.dataUrl) {
    return <img className="media-thumb-image" src={sequenceThumbnail.dataUrl} alt="" draggable={false} />;
  }
  if (item.type === "sequence" && sequenceThumbnail?.status === "pending") return <Spinner />;
  return <span className="media-thumb-badge">{kind_name(item, t)}</span>;
}

export function MediaItemCard({ isSelected, item, sequenceThumbnail, onSelect, onOpenSequence, onContextMenu }: MediaItemCardProps) {
  const { t } = useI18n();
  const failed = item.type === "video" && (item.proxyStatus === "failed" || (item.hasAlpha === true && item.alphaProxyStatus === "failed"));
  const missing = item.type !== "sequence" && item.missing;
  const hap = item.type === "video" && item.nativeOptimizedStatus === "available";
  return (
    <div
      className={`media-item${isSelected ? " selected" : ""}${missing ? " missing" : ""}`}
      data-media-item-id={item.id}
      data-proxy-status={item.type === "video" ? (item.hasAlpha ? item.alphaProxyStatus : item.proxyStatus) : undefined}
      data-hap-status={item.type === "video" ? item.nativeOptimizedStatus : undefined}
      tabIndex={0}
      role="button"
      aria-pressed={isSelected}
      aria-label={item.name}
      title={media_tooltip(item, t)}
      draggable={false}
      onDragStart={(event) => event.preventDefault()}
      onClick={onSelect}
      onDoubleClick={item.type === "sequence" ? onOpenSequence : undefined}
      onContextMenu={onContextMenu}
      onKeyDown={(event) => {
        if (event.key !== "Enter") return;
        event.preventDefault();
        onSelect(event);
      }}
    >
      <div className="media-thumb">
        <Thumbnail item={item} sequenceThumbnail={sequenceThumbnail} />
        <span className="media-pill media-kind-pill">{kind_pill_text(item, t)}</span>
        {item.type !== "image" ? <span className="media-pill media-duration-pill">{duration_pill_text(item.duration)}</span> : null}
        {hap ? <span className="media-pill media-hap-pill">HAP</span> : null}
        {failed || missing ? <span className="media-failure-mark" aria-hidden="true">!</span> : null}
      </div>
      <div className="media-item-name">{item.name}</div>
    </div>
  );
}
