// Stand-ins for the editor and the projection output page until those land:
// each says which page it is and runs the start-up steps that exist so far.
import { useEffect, useState, type ChangeEvent } from "react";
import { init_decoder_cache_budget, decoder_cache_gb_for_ram } from "./decoder_cache_budget";
import { useFontList } from "./fonts";
import { useI18n } from "./i18n/I18nProvider";
import type { Locale } from "./i18n/types";
import { route_display_id } from "./routes";
import { hide_startup_splash } from "./splash";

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
    hide_startup_splash();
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
    </main>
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
