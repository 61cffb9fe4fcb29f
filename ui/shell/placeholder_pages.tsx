// Stand-ins for the editor and the projection output page until those land:
// each says which page it is and runs the start-up steps that exist so far.
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { useBackgroundMediaJobs } from "../media/background_jobs";
import { install_media_drop_handling } from "../media/drop_handling";
import { import_from_file_input, import_media_dialog, MEDIA_INPUT_ACCEPT } from "../media/import_actions";
import { MediaLibrary } from "../media/MediaLibrary";
import { check_media_tools_once } from "../media/media_jobs";
import { import_preset_media_at_startup } from "../media/preset_import";
import { ProxyStatusIndicator } from "../media/ProxyStatusIndicator";
import { MediaSourceVideoPane } from "../media/SourceVideoPane";
import { useProjectStore } from "../project/use_project_store";
import { init_decoder_cache_budget, decoder_cache_gb_for_ram } from "./decoder_cache_budget";
import { useFontList } from "./fonts";
import { useI18n } from "./i18n/I18nProvider";
import type { Locale } from "./i18n/types";
import { useNativeActionRunner } from "./native_action";
import { route_display_id } from "./routes";
import { hide_startup_splash } from "./splash";
import { read_output_quality, read_use_native_engine, read_webm_alpha_native_source } from "./storage";

// Once per page, also under strict mode's double effects.
let editorStartupDone = false;

export function EditorPlaceholder() {
  const { locale, setLocale, t } = useI18n();
  const [systemRamGb, setSystemRamGb] = useState(16);
  const [cacheGb, setCacheGb] = useState(2);
  const { fonts } = useFontList("");

  useEffect(() => {
    if (editorStartupDone) return;
    editorStartupDone = true;
    void init_decoder_cache_budget({ setSystemRamGb, setCacheGb });
    void check_media_tools_once();
    void import_preset_media_at_startup().finally(() => hide_startup_splash());
  }, []);

  const changeLanguage = (event: ChangeEvent<HTMLSelectElement>) => {
    const next = event.target.value as Locale;
    if (next !== locale) setLocale(next);
  };

  return (
    <main aria-label={t("panel.editor")} data-page="editor" style={{ padding: "48px 24px" }}>
      <h1>{t("panel.editor")}</h1>
      <p>Editor page</p>
      <label>
        {t("settings.language")}{" "}
        <select value={locale} onChange={changeLanguage}>
          <option value="en">{t("settings.languageEnglish")}</option>
          <option value="ko">{t("settings.languageKorean")}</option>
        </select>
      </label>
      <p data-testid="system-ram">
        {t("settings.systemRam", systemRamGb.toFixed(1), decoder_cache_gb_for_ram(systemRamGb).toFixed(1))}
      </p>
      <p data-testid="cache-size">
        {t("settings.maxDecoderCache")}: {cacheGb.toFixed(1)}
      </p>
      <p data-testid="font-list">{fonts.join(", ")}</p>
      <MediaStandIn />
    </main>
  );
}

// The media panel, the processing indicator and the source viewer, until the
// editor frame gives them their places.
function MediaStandIn() {
  const { t } = useI18n();
  const { run_native_action } = useNativeActionRunner(() => t("error.nativeTimeout"));
  const input = useRef<HTMLInputElement | null>(null);
  const selected = useProjectStore((state) =>
    state.selectedMediaItemIds.length === 1 ? state.project.mediaItems.find((item) => item.id === state.selectedMediaItemIds[0]) : undefined,
  );
  useBackgroundMediaJobs({
    previewQuality: "auto",
    outputQuality: read_output_quality(),
    engineOn: read_use_native_engine(),
    nativeSource: read_webm_alpha_native_source(),
  });
  useEffect(() => install_media_drop_handling(), []);
  const importMedia = () => void import_media_dialog(run_native_action, input.current);
  return (
    <div style={{ display: "flex", gap: 16, alignItems: "flex-start" }}>
      <section className="panel media-panel" aria-label={t("panel.media")} style={{ width: 360, minHeight: 240 }}>
        <div className="library-list-header" style={{ display: "flex", justifyContent: "space-between" }}>
          <strong>{t("media.media")}</strong>
          <button type="button" onClick={importMedia}>
            {t("menu.importMedia")}
          </button>
        </div>
        <input ref={input} className="file-input" type="file" accept={MEDIA_INPUT_ACCEPT} multiple hidden onChange={(event) => void import_from_file_input(event.currentTarget, "library")} />
        <MediaLibrary onImport={importMedia} />
      </section>
      <ProxyStatusIndicator />
      {selected?.type === "video" ? (
        <section className="source-video-pane surface-internal-pane" aria-label={t("panel.sourceVideo")} style={{ width: 480, height: 360 }}>
          <MediaSourceVideoPane item={selected} />
        </section>
      ) : null}
    </div>
  );
}

export function ProjectionOutputPlaceholder() {
  const displayId = route_display_id();
  useEffect(() => hide_startup_splash(), []);
  return (
    <main data-page="projection-output" style={{ padding: "48px 24px" }}>
      <h1>Projection output page</h1>
      <p data-testid="display-id">{displayId ?? "no display"}</p>
    </main>
  );
}
