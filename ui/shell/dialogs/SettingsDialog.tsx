// The settings dialog: every field starts from the editor's value and the
// edits stay here until Save hands them back; the cache-folder buttons act
// at once.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { decoder_cache_gb_for_ram } from "../../engine/decoder_cache_budget";
import type { NativeRenderBlock } from "../../engine/native_eligibility";
import { NativeRoadNote } from "../../projection/NativeRoadNote";
import { useI18n } from "../../i18n/I18nProvider";
import type { TranslationKey } from "../../i18n/en";
import type { Locale } from "../../i18n/types";
import {
  MAX_DECODER_CACHE_GB,
  MIN_DECODER_CACHE_GB,
  type BakeParallelism,
  type EditorPreviewMode,
  type WebmAlphaNativeSource,
} from "../../host/storage";

export type CacheKind = "output-bakes" | "native-optimized" | "video-proxies";

export interface SettingsValues {
  cacheGb: number;
  editorPreviewMode: EditorPreviewMode;
  useNativeEngine: boolean;
  webmAlphaNativeSource: WebmAlphaNativeSource;
  outputBakeParallelism: BakeParallelism;
  locale: Locale;
}

export interface SettingsDialogProps {
  initialCacheGb: number;
  initialEditorPreviewMode: EditorPreviewMode;
  initialUseNativeEngine: boolean;
  initialWebmAlphaNativeSource: WebmAlphaNativeSource;
  initialOutputBakeParallelism: BakeParallelism;
  locale: Locale;
  isOutputBakeRunning: boolean;
  nativeEngineAvailable: boolean;
  highlightPreviewBehavior: boolean;
  systemRamGb: number;
  /** What would keep the output windows off the native render with the switch on. */
  nativeRenderBlock?: NativeRenderBlock | null;
  onOpenCacheFolder(kind: CacheKind): void;
  onClearCacheFolder(kind: CacheKind): void;
  onCancel(): void;
  onSave(values: SettingsValues): void;
}

const PREVIEW_MODES: readonly [EditorPreviewMode, TranslationKey][] = [
  ["normal", "settings.previewSmooth"],
  ["fps-limit", "settings.previewFpsLimit"],
  ["quality-limit", "settings.previewQualityLimit"],
  ["freeze", "settings.previewFreeze"],
];

const CACHE_ROWS: readonly [CacheKind, TranslationKey][] = [
  ["output-bakes", "settings.bakedOutputCache"],
  ["native-optimized", "settings.hapCache"],
  ["video-proxies", "settings.proxyCache"],
];

export function SettingsDialog(props: SettingsDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const cacheField = useRef<HTMLInputElement>(null);
  const previewField = useRef<HTMLSelectElement>(null);
  const [locale, setLocale] = useState<Locale>(props.locale);
  const [cacheText, setCacheText] = useState(String(props.initialCacheGb));
  const [previewMode, setPreviewMode] = useState(props.initialEditorPreviewMode);
  const [nativeEngine, setNativeEngine] = useState(props.initialUseNativeEngine);
  const [nativeSource, setNativeSource] = useState(props.initialWebmAlphaNativeSource);
  const [parallelism, setParallelism] = useState(props.initialOutputBakeParallelism);
  const host = props.nativeEngineAvailable;

  useEffect(() => {
    (props.highlightPreviewBehavior ? previewField : cacheField).current?.focus();
  }, [props.highlightPreviewBehavior]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    // An emptied field counts as 0; the editor applies the limits.
    const cacheGb = cacheText.trim() === "" ? 0 : Number(cacheText);
    props.onSave({
      cacheGb,
      editorPreviewMode: previewMode,
      useNativeEngine: nativeEngine,
      webmAlphaNativeSource: nativeSource,
      outputBakeParallelism: parallelism,
      locale,
    });
  };

  const ram = props.systemRamGb;
  return (
    <div className="modal-backdrop">
      <form className="settings-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} onSubmit={submit}>
        <header className="dialog-header">
          <h2 id={titleId}>{t("settings.title")}</h2>
          <button type="button" className="dialog-close" aria-label={t("common.close")} title={t("common.close")} onClick={props.onCancel}>
            x
          </button>
        </header>
        <label className="settings-row">
          <span>{t("settings.language")}</span>
          <select value={locale} onChange={(event) => setLocale(event.target.value as Locale)}>
            <option value="en">{t("settings.languageEnglish")}</option>
            <option value="ko">{t("settings.languageKorean")}</option>
          </select>
        </label>
        <div className="settings-row settings-row-stacked">
          <label>
            <span>{t("settings.maxDecoderCache")}</span>
            <input
              ref={cacheField}
              type="number"
              min={MIN_DECODER_CACHE_GB}
              max={MAX_DECODER_CACHE_GB}
              step={0.1}
              value={cacheText}
              onChange={(event) => setCacheText(event.target.value)}
            />
          </label>
          <p className="settings-note">{t("settings.systemRam", ram.toFixed(1), decoder_cache_gb_for_ram(ram).toFixed(1))}</p>
        </div>
        <label className={`settings-row${props.highlightPreviewBehavior ? " settings-highlight" : ""}`}>
          <span>{t("settings.previewBehavior")}</span>
          <select ref={previewField} value={previewMode} onChange={(event) => setPreviewMode(event.target.value as EditorPreviewMode)}>
            {PREVIEW_MODES.map(([mode, key]) => (
              <option key={mode} value={mode}>
                {t(key)}
              </option>
            ))}
          </select>
        </label>
        <div className="settings-row settings-row-stacked">
          <label>
            <span>{t("settings.nativeRender")}</span>
            <select value={nativeEngine ? "on" : "off"} disabled={!host} onChange={(event) => setNativeEngine(event.target.value === "on")}>
              <option value="on">{t("settings.on")}</option>
              <option value="off">{t("settings.off")}</option>
            </select>
          </label>
          {nativeEngine && <NativeRoadNote block={props.nativeRenderBlock ?? null} className="settings-note settings-native-road-note" />}
        </div>
        <label className="settings-row">
          <span>{t("settings.nativePlaybackSource")}</span>
          <select
            value={nativeSource}
            disabled={!host || !nativeEngine}
            onChange={(event) => setNativeSource(event.target.value as WebmAlphaNativeSource)}
          >
            <option value="webm">{t("settings.original")}</option>
            <option value="hap">{t("settings.hapOptimized")}</option>
          </select>
        </label>
        <label className="settings-row">
          <span>{t("settings.bakeParallelOutputs")}</span>
          <select
            value={parallelism}
            disabled={props.isOutputBakeRunning}
            onChange={(event) => setParallelism(Number(event.target.value) === 2 ? 2 : 1)}
          >
            <option value={1}>1</option>
            <option value={2}>2</option>
          </select>
        </label>
        <fieldset className="settings-cache-files">
          <legend>{t("settings.cacheFiles")}</legend>
          {CACHE_ROWS.map(([kind, key]) => (
            <div key={kind} className="settings-cache-row">
              <span>{t(key)}</span>
              <button type="button" disabled={!host} onClick={() => props.onOpenCacheFolder(kind)}>
                {t("settings.openFolder")}
              </button>
              <button
                type="button"
                disabled={!host || (kind === "output-bakes" && props.isOutputBakeRunning)}
                onClick={() => props.onClearCacheFolder(kind)}
              >
                {t("settings.clearCache")}
              </button>
            </div>
          ))}
        </fieldset>
        <footer className="dialog-footer">
          <button type="button" onClick={props.onCancel}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="primary">
            {t("common.save")}
          </button>
        </footer>
      </form>
    </div>
  );
}
