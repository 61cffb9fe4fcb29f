import { render, screen, act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "./en";
import { I18nProvider, useI18n } from "./I18nProvider";
import { ko } from "./ko";
import { choose_initial_locale } from "./locale";
import { translate } from "./translate";

// Markers stand in for the arguments, so a template's use of each one shows.
const MARKERS = ["\u0001A", "\u0001B", "\u0001C"];

function used_markers(value: unknown): string[] {
  if (typeof value !== "function") return [];
  const text = (value as (...args: string[]) => string)(...MARKERS);
  return MARKERS.filter((marker) => text.includes(marker));
}

describe("translation tables", () => {
  it("have the same 406 keys, the same template arguments, and no empty text", () => {
    const enKeys = Object.keys(en).sort();
    expect(enKeys).toHaveLength(406);
    expect(Object.keys(ko).sort()).toEqual(enKeys);
    for (const key of enKeys) {
      const enValue = en[key as keyof typeof en];
      const koValue = ko[key as keyof typeof ko];
      expect(typeof koValue, key).toBe(typeof enValue);
      if (typeof enValue === "function") {
        expect((koValue as (...a: string[]) => string).length, key).toBe(enValue.length);
        expect(used_markers(koValue), key).toEqual(used_markers(enValue));
        expect(used_markers(enValue), key).toHaveLength(enValue.length);
      } else {
        expect((koValue as string).trim(), key).not.toBe("");
      }
    }
  });

  it.each([
    ["en", "settings.systemRam", ["16.0", "1.0"], "System RAM: 16.0 GB (Recommended Cache: 1.0 GB)"],
    ["ko", "settings.systemRam", ["16.0", "1.0"], "시스템 RAM: 16.0 GB (권장 캐시: 1.0 GB)"],
    ["en", "media.processingJobs", ["1"], "1 media processing job queued"],
    ["en", "media.processingJobs", ["0"], "0 media processing jobs queued"],
    ["en", "media.processingJobs", ["2"], "2 media processing jobs queued"],
    ["ko", "media.processingJobs", ["1"], "미디어 처리 작업 1개 대기 중"],
    ["en", "media.proxyProgress", ["1", "3", ""], "Proxy 1/3"],
    ["en", "media.proxyProgress", ["1", "3", "720"], "Proxy 1/3 (720p)"],
    ["ko", "media.convertingTo", ["HAP"], "HAP(으)로 변환 중"],
    ["ko", "preview.range", ["1.00", "2.50"], "시작 1.00초 - 끝 2.50초"],
    ["en", "preview.range", ["1.00", "2.50"], "In 1.00s - Out 2.50s"],
    ["en", "inspector.bakeEncode", ["50", "10", "20"], "encode 50% (10/20)"],
    ["en", "validation.fpsRange", ["1", "240"], "FPS must be 1-240."],
    ["ko", "panel.editor", [], "QIRO 편집기"],
    ["ko", "settings.languageEnglish", [], "English"],
    ["en", "settings.languageKorean", [], "한국어"],
    ["en", "inspector.alphaDetected", [], "Alpha Detected"],
    ["en", "menu.settings", [], "Settings..."],
    ["ko", "no.suchKey", [], ""],
  ] as const)("%s %s %j", (locale, key, args, expected) => {
    expect(translate(locale, key, [...args])).toBe(expected);
  });
});

describe("initial locale", () => {
  const setLanguage = (language: string) => vi.spyOn(navigator, "language", "get").mockReturnValue(language);
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [{}, "ko-KR", "ko"],
    [{}, "KO", "ko"],
    [{}, "en-US", "en"],
    [{ "qiro.locale": "ko" }, "en-US", "en"],
    [{ "qiro.locale": "ko", "qiro.locale.preference": "1" }, "en-US", "ko"],
    [{ "qiro.locale": "en", "qiro.locale.preference": "1" }, "ko-KR", "en"],
    [{ "qiro.locale": "fr", "qiro.locale.preference": "1" }, "ko-KR", "ko"],
  ])("stored %j with browser %s gives %s", (stored, language, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    setLanguage(language);
    expect(choose_initial_locale()).toBe(expected);
  });
});

describe("I18nProvider", () => {
  beforeEach(() => localStorage.clear());

  function Probe() {
    const { locale, setLocale, t } = useI18n();
    return (
      <button onClick={() => setLocale(locale === "en" ? "ko" : "en")}>
        {t("menu.file")} {t("media.processingJobs", 3)}
      </button>
    );
  }

  it("switches every text at once and stores the choice with its flag", () => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("en-US");
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(screen.getByRole("button").textContent).toBe("File 3 media processing jobs queued");
    expect(localStorage.getItem("qiro.locale")).toBeNull();
    act(() => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("파일 미디어 처리 작업 3개 대기 중");
    expect(localStorage.getItem("qiro.locale")).toBe("ko");
    expect(localStorage.getItem("qiro.locale.preference")).toBe("1");
    vi.restoreAllMocks();
  });

  it("refuses use outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useI18n must be used inside I18nProvider");
    vi.restoreAllMocks();
  });
});
