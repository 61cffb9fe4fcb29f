// One card of the media library: thumbnail, kind and duration pills, the
// processing spinner and the failure marks.
import { useEffect, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { MediaItem } from "../project/model";
import { useI18n } from "../i18n/I18nProvider";
import { duration_pill_text, kind_name, kind_pill_text, media_preview_url, media_tooltip, waits_for_proxy } from "./library";
import { cached_thumbnail, request_video_thumbnail, type Captured } from "./thumbnail_queue";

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

// Told when the page could not load the item's file, so the card says so
// rather than showing a dark picture.
type LoadReport = (failed: boolean) => void;

function VideoThumbnail({ item, onLoadFailed }: { item: MediaItem; onLoadFailed: LoadReport }) {
  const { t } = useI18n();
  const url = media_preview_url(item);
  const key = url ? `${item.id}:${url}` : "";
  const [picture, setPicture] = useState<Captured | undefined>(() => (key ? cached_thumbnail(key) : null));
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
    return request_video_thumbnail(key, url, (captured) => setPicture(captured));
  }, [key, url]);
  const unloadable = picture === "unloadable";
  useEffect(() => onLoadFailed(unloadable), [unloadable, onLoadFailed]);
  const spinning = picture === undefined || waits_for_proxy(item);
  return (
    <>
      {picture && !unloadable ? <img className="media-thumb-image" src={picture} alt="" draggable={false} /> : null}
      {picture === null ? <span className="media-thumb-badge">VIDEO</span> : null}
      {unloadable ? <span className="media-thumb-badge media-thumb-unloadable">{t("media.cannotLoad")}</span> : null}
      {spinning ? <Spinner /> : null}
    </>
  );
}

function ImageThumbnail({ item, onLoadFailed }: { item: MediaItem & { objectUrl?: string }; onLoadFailed: LoadReport }) {
  const { t } = useI18n();
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const failed = item.objectUrl !== undefined && failedUrl === item.objectUrl;
  useEffect(() => onLoadFailed(failed), [failed, onLoadFailed]);
  if (failed) return <span className="media-thumb-badge media-thumb-unloadable">{t("media.cannotLoad")}</span>;
  return <img className="media-thumb-image" src={item.objectUrl} alt="" draggable={false} onError={() => setFailedUrl(item.objectUrl ?? null)} />;
}

function Thumbnail({ item, sequenceThumbnail, onLoadFailed }: { item: MediaItem; sequenceThumbnail?: SequenceThumbnail; onLoadFailed: LoadReport }) {
  const { t } = useI18n();
  if (item.type === "image") return <ImageThumbnail item={item} onLoadFailed={onLoadFailed} />;
  if (item.type === "video") return <VideoThumbnail item={item} onLoadFailed={onLoadFailed} />;
  if (item.type === "sequence" && sequenceThumbnail?.status === "ready" && sequenceThumbnail.dataUrl) {
    return <img className="media-thumb-image" src={sequenceThumbnail.dataUrl} alt="" draggable={false} />;
  }
  if (item.type === "sequence" && sequenceThumbnail?.status === "pending") return <Spinner />;
  return <span className="media-thumb-badge">{kind_name(item, t)}</span>;
}

export function MediaItemCard({ isSelected, item, sequenceThumbnail, onSelect, onOpenSequence, onContextMenu }: MediaItemCardProps) {
  const { t } = useI18n();
  const [loadFailed, setLoadFailed] = useState(false);
  const failed = item.type === "video" && (item.proxyStatus === "failed" || (item.hasAlpha === true && item.alphaProxyStatus === "failed"));
  const missing = item.type !== "sequence" && item.missing;
  const hap = item.type === "video" && item.nativeOptimizedStatus === "available";
  const unloadable = loadFailed && !missing;
  const tooltip = media_tooltip(item, t) + (unloadable ? `\n${t("media.loadFailed")}` : "");
  return (
    <div
      className={`media-item${isSelected ? " selected" : ""}${missing ? " missing" : ""}${unloadable ? " unloadable" : ""}`}
      data-media-item-id={item.id}
      data-proxy-status={item.type === "video" ? (item.hasAlpha ? item.alphaProxyStatus : item.proxyStatus) : undefined}
      data-hap-status={item.type === "video" ? item.nativeOptimizedStatus : undefined}
      tabIndex={0}
      role="button"
      aria-pressed={isSelected}
      aria-label={item.name}
      title={tooltip}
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
        <Thumbnail item={item} sequenceThumbnail={sequenceThumbnail} onLoadFailed={setLoadFailed} />
        <span className="media-pill media-kind-pill">{kind_pill_text(item, t)}</span>
        {item.type !== "image" ? <span className="media-pill media-duration-pill">{duration_pill_text(item.duration)}</span> : null}
        {hap ? <span className="media-pill media-hap-pill">HAP</span> : null}
        {failed || missing || unloadable ? <span className="media-failure-mark" aria-hidden="true">!</span> : null}
      </div>
      <div className="media-item-name">{item.name}</div>
    </div>
  );
}
