// The Media tab's library: its sections of cards, the files an import refused
// and the imports still running. Reads the project store and the media jobs
// itself; the frame around it holds the tab's header and menus.
import { useMemo, type MouseEvent } from "react";
import { media_kind_from_extension } from "../project/media";
import type { MediaItem } from "../project/model";
import { list_mode } from "../project/selection_actions";
import { projectStore } from "../project/store";
import { useProjectStore } from "../project/use_project_store";
import { useI18n } from "../i18n/I18nProvider";
import { group_media_library_sections } from "./library";
import { MediaItemCard, type SequenceThumbnail } from "./MediaItemCard";
import { dismiss_import_refusal, dismiss_probe_fallback, useMediaJobs, type ImportRefusal } from "./media_jobs";
import "./media.css";

export interface MediaLibraryProps {
  /** After the card under the pointer is selected. */
  onItemContextMenu?: (event: MouseEvent, item: MediaItem) => void;
  /** The empty library's import button. */
  onImport?: () => void;
  sequenceThumbnails?: Record<string, SequenceThumbnail>;
}

// What the user is told about a file no reader could read, by its kind; the
// reader's own text stays behind "Details".
function unreadable_text_key(refusal: ImportRefusal) {
  const kind = media_kind_from_extension(refusal.path) ?? media_kind_from_extension(refusal.name);
  if (kind === "video") return "media.unreadableVideo";
  if (kind === "audio") return "media.unreadableAudio";
  if (kind === "image") return "media.unreadableImage";
  return "media.unreadableFile";
}

function ImportNotices() {
  const { t } = useI18n();
  const refusals = useMediaJobs((state) => state.importRefusals);
  const running = useMediaJobs((state) => state.importsRunning);
  const fallback = useMediaJobs((state) => (state.probeFallback?.told === false ? state.probeFallback : null));
  if (refusals.length === 0 && running === 0 && !fallback) return null;
  return (
    <div className="media-import-notices">
      {fallback ? (
        <div className="media-import-refusal" role="alert">
          <div className="media-import-refusal-head">
            <strong>{t("media.probeFailed")}</strong>
            <button type="button" className="media-icon-button" aria-label={t("media.dismiss")} title={t("media.dismiss")} onClick={dismiss_probe_fallback}>
              ×
            </button>
          </div>
          <div className="media-import-refusal-text">{t("media.probeFallback", fallback.name)}</div>
          <details className="media-import-refusal-details">
            <summary>{t("media.details")}</summary>
            <div className="media-import-refusal-text native-text">{fallback.error}</div>
          </details>
        </div>
      ) : null}
      {running > 0 ? (
        <div className="media-import-running" role="status">
          <span className="media-spinner" aria-hidden="true" />
          {t("media.importing")}
        </div>
      ) : null}
      {refusals.map((refusal) => (
        <div key={refusal.id} className="media-import-refusal" role="alert">
          <div className="media-import-refusal-head">
            <strong>{t("media.importRefused", refusal.name)}</strong>
            <button type="button" className="media-icon-button" aria-label={t("media.dismiss")} title={t("media.dismiss")} onClick={() => dismiss_import_refusal(refusal.id)}>
              ×
            </button>
          </div>
          <div className="media-import-refusal-text">{t(refusal.outside ? "media.dropOutside" : refusal.unsupported ? "media.unsupportedFile" : refusal.projectClosed ? "media.projectClosed" : unreadable_text_key(refusal))}</div>
          {refusal.error !== undefined ? (
            <details className="media-import-refusal-details">
              <summary>{t("media.details")}</summary>
              <div className="media-import-refusal-text native-text">{refusal.error}</div>
            </details>
          ) : null}
        </div>
      ))}
    </div>
  );
}

export function MediaLibrary({ onItemContextMenu, onImport, sequenceThumbnails }: MediaLibraryProps) {
  const { t } = useI18n();
  const mediaItems = useProjectStore((state) => state.project.mediaItems);
  const selectedIds = useProjectStore((state) => state.selectedMediaItemIds);
  const surfacesSelected = useProjectStore((state) => state.selectedSurfaceIds.length > 0);
  const sections = useMemo(() => group_media_library_sections(mediaItems, t), [mediaItems, t]);
  const preserve = { preserveSurfaceSelection: surfacesSelected };

  const select = (item: MediaItem, event: MouseEvent | { shiftKey?: boolean; ctrlKey?: boolean; metaKey?: boolean }) => {
    if (item.type === "sequence") projectStore.openSequence(item.sequenceId, preserve);
    else projectStore.setMediaSelection(item.id, list_mode(event), preserve);
  };

  const contextMenu = (event: MouseEvent, item: MediaItem) => {
    event.preventDefault();
    if (!selectedIds.includes(item.id)) projectStore.setMediaSelection(item.id, "single", preserve);
    onItemContextMenu?.(event, item);
  };

  return (
    <div className="media-library">
      <ImportNotices />
      {sections.length === 0 ? (
        <div className="media-empty-state">
          <p>{t("media.emptyLibrary")}</p>
          {onImport ? (
            <button type="button" className="media-text-button" onClick={onImport}>
              {t("menu.importMedia")}
            </button>
          ) : null}
        </div>
      ) : null}
      {sections.map((section) => (
        <section key={section.title} className="media-library-section" aria-label={section.title}>
          <h3 className="media-library-section-title">{section.title}</h3>
          <div className="media-library-grid">
            {section.items.map((item) => (
              <MediaItemCard
                key={item.id}
                item={item}
                isSelected={selectedIds.includes(item.id)}
                sequenceThumbnail={item.type === "sequence" ? sequenceThumbnails?.[item.sequenceId] : undefined}
                onSelect={(event) => select(item, event)}
                onOpenSequence={item.type === "sequence" ? () => projectStore.openSequence(item.sequenceId, preserve) : undefined}
                onContextMenu={(event) => contextMenu(event, item)}
              />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
