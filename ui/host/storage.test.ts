import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  bake_profile_enabled,
  clamp_decoder_cache_gb,
  read_bake_parallelism,
  read_editor_preview_mode,
  read_favorite_fonts,
  read_native_webm_alpha_output_enabled,
  read_output_quality,
  read_stored_decoder_cache_gb,
  read_use_native_engine,
  read_user_particle_presets,
  read_webm_alpha_native_source,
  save_user_particle_preset,
} from "./storage";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

function store(values: Record<string, string>) {
  for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
}

describe("stored values of any shape fall back to the defaults", () => {
  it.each<[string, Record<string, string>, () => unknown, unknown]>([
    ["fonts: blanks and non-texts dropped", { "qiro.favoriteTextFonts.v1": '["Arial", " ", 5, null, "Noto Sans"]' }, read_favorite_fonts, ["Arial", "Noto Sans"]],
    ["fonts: null", { "qiro.favoriteTextFonts.v1": "null" }, read_favorite_fonts, []],
    [
      "presets: invalid dropped",
      { "qiro.userParticlePresets.v1": JSON.stringify([{ id: "1", name: "a", values: null }, { id: "2", name: "b", values: { rate: 3 } }, { id: 3, name: "c", values: {} }, { id: "4", name: "d", values: [1] }, "e"]) },
      read_user_particle_presets,
      [{ id: "2", name: "b", values: { rate: 3 } }],
    ],
    ["cache: abc", { "qiro.decoderCacheGb": "abc" }, read_stored_decoder_cache_gb, 0.5],
    ["cache: 3", { "qiro.decoderCacheGb": "3" }, read_stored_decoder_cache_gb, 2],
    ["cache: leading number", { "qiro.decoderCacheGb": "1.5GB" }, read_stored_decoder_cache_gb, 1.5],
    ["cache: absent", {}, read_stored_decoder_cache_gb, null],
    ["engine: yes is off", { "qiro.useNativeEngine": "yes" }, () => read_use_native_engine(true), false],
    ["engine: absent is on with the host", {}, () => read_use_native_engine(true), true],
    ["engine: off in a browser", { "qiro.useNativeEngine": "1" }, () => read_use_native_engine(false), false],
    ["engine: 0", { "qiro.useNativeEngine": "0" }, () => read_use_native_engine(true), false],
    ["native source: anything else is hap", { "qiro.webmAlphaNativeSource": "WEBM" }, read_webm_alpha_native_source, "hap"],
    ["native source: webm", { "qiro.webmAlphaNativeSource": "webm" }, read_webm_alpha_native_source, "webm"],
    ["webm alpha output: on unless 0", { "qiro.enableNativeWebmAlphaOutput": "false" }, read_native_webm_alpha_output_enabled, true],
    ["webm alpha output: 0", { "qiro.enableNativeWebmAlphaOutput": "0" }, read_native_webm_alpha_output_enabled, false],
    ["quality: empty", { "qiro.outputQuality": "" }, read_output_quality, "full"],
    ["quality: unknown", { "qiro.outputQuality": "4k" }, read_output_quality, "full"],
    ["quality: 360p", { "qiro.outputQuality": "360p" }, read_output_quality, "360p"],
    ["preview mode: nothing stored", {}, read_editor_preview_mode, "freeze"],
    ["preview mode: throttle", { "qiro.editorPreviewMode": "bogus", "qiro.throttleEditorPreview": "1" }, read_editor_preview_mode, "fps-limit"],
    ["preview mode: valid wins", { "qiro.editorPreviewMode": "normal", "qiro.throttleEditorPreview": "1" }, read_editor_preview_mode, "normal"],
    ["parallelism: 2", { "qiro.outputBakeParallelism": "2" }, read_bake_parallelism, 2],
    ["parallelism: 3", { "qiro.outputBakeParallelism": "3" }, read_bake_parallelism, 1],
    ["bake profile: true is off", { outputBakeProfile: "true" }, bake_profile_enabled, false],
    ["bake profile: 1", { outputBakeProfile: "1" }, bake_profile_enabled, true],
  ])("%s", (_name, stored, read, expected) => {
    store(stored);
    expect(read()).toEqual(expected);
  });

  it("a storage that throws reads as empty", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(read_favorite_fonts()).toEqual([]);
    expect(bake_profile_enabled()).toBe(false);
    expect(read_editor_preview_mode()).toBe("freeze");
  });
});

describe("clamp_decoder_cache_gb", () => {
  it.each([
    [0.1, 0.5],
    [1.25, 1.25],
    [9, 2],
    [Number.NaN, 0.5],
    [Number.POSITIVE_INFINITY, 0.5],
  ])("clamps %s to %s", (value, expected) => expect(clamp_decoder_cache_gb(value)).toBe(expected));
});

describe("user particle presets", () => {
  it("replaces a preset of the same name and moves it last; ignores blank names", () => {
    let list = save_user_particle_preset([], "Sparks", { rate: 1 })!;
    list = save_user_particle_preset(list, "Smoke", { rate: 2 })!;
    list = save_user_particle_preset(list, " Sparks ", { rate: 3 })!;
    expect(list.map((p) => [p.name, p.values])).toEqual([
      ["Smoke", { rate: 2 }],
      ["Sparks", { rate: 3 }],
    ]);
    expect(save_user_particle_preset(list, "   ", {})).toBeNull();
    expect(read_user_particle_presets()).toEqual(list);
  });
});
