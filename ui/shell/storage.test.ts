import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { decoder_cache_gb_for_ram, init_decoder_cache_budget } from "./decoder_cache_budget";
import { FakeHost, install_fake_host } from "./fake_host";
import { forget_recent_project, read_recent_projects, remember_recent_project } from "./recent_projects";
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

const entry = (id: string, updatedAt = 1) => ({ id, name: id, path: id, updatedAt });

describe("stored values of any shape fall back to the defaults", () => {
  it.each<[string, Record<string, string>, () => unknown, unknown]>([
    ["recent: unparsable", { "qiro.recentProjects.v1": "{oops" }, read_recent_projects, []],
    ["recent: not an array", { "qiro.recentProjects.v1": '{"id":"a"}' }, read_recent_projects, []],
    [
      "recent: invalid elements dropped",
      { "qiro.recentProjects.v1": JSON.stringify([null, 3, { id: "a", name: "a" }, { id: "b", name: "b", path: 7, updatedAt: 1 }, entry("c")]) },
      read_recent_projects,
      [entry("c")],
    ],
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
    expect(read_recent_projects()).toEqual([]);
    expect(bake_profile_enabled()).toBe(false);
    expect(read_editor_preview_mode()).toBe("freeze");
  });
});

describe("clamp_decoder_cache_gb and the RAM-derived size", () => {
  it.each([
    [0.1, 0.5],
    [1.25, 1.25],
    [9, 2],
    [Number.NaN, 0.5],
    [Number.POSITIVE_INFINITY, 0.5],
  ])("clamps %s to %s", (value, expected) => expect(clamp_decoder_cache_gb(value)).toBe(expected));

  it.each([
    [8, 0.5],
    [12, 0.8],
    [16, 1],
    [24, 1.5],
    [32, 2],
    [64, 2],
  ])("%s GB of RAM gives %s GB", (ram, expected) => expect(decoder_cache_gb_for_ram(ram)).toBe(expected));
});

describe("recent projects", () => {
  it("reads only the first five valid entries", () => {
    store({ "qiro.recentProjects.v1": JSON.stringify(["a", "b", "c", "d", "e", "f", "g"].map((id) => entry(id))) });
    expect(read_recent_projects().map((e) => e.id)).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("puts a remembered project first, once, and keeps at most five", () => {
    vi.spyOn(Date, "now").mockReturnValue(1000);
    store({ "qiro.recentProjects.v1": JSON.stringify(["/a", "/b", "/c", "/d", "/e"].map((id) => entry(id))) });
    const list = remember_recent_project({ name: "ignored", path: "/c" });
    expect(list.map((e) => e.id)).toEqual(["/c", "/a", "/b", "/d", "/e"]);
    expect(list[0]).toEqual({ id: "/c", name: "c", path: "/c", updatedAt: 1000 });
    expect(remember_recent_project({ name: "x", path: "/new.qiro" }).map((e) => e.id)).toEqual(["/new.qiro", "/c", "/a", "/b", "/d"]);
    expect(read_recent_projects()).toHaveLength(5);
  });

  it("keys projects without a path by their name", () => {
    remember_recent_project({ name: "Show" });
    const list = remember_recent_project({ name: "Show" });
    expect(list).toHaveLength(1);
    expect(list[0]).not.toHaveProperty("path");
    expect(forget_recent_project("Show")).toEqual([]);
    expect(read_recent_projects()).toEqual([]);
  });

  it.each([
    ["", "D:\\shows\\Hall.QIRO", "Hall"],
    ["", "D:\\shows\\hall.json", "hall.json"],
    ["  My Show ", undefined, "My Show"],
    ["  ", "/shows/.qiro", "Untitled QIRO Project"],
  ])("name %j with path %j is listed as %j", (name, path, expected) => {
    expect(remember_recent_project({ name, path })[0].name).toBe(expected);
  });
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

describe("decoder cache budget at start", () => {
  let uninstall: () => void = () => {};
  afterEach(() => uninstall());

  it.each([
    [{}, 12 * 2 ** 30, 0.8],
    [{ "qiro.decoderCacheGb": "abc" }, 32 * 2 ** 30, 0.5],
    [{ "qiro.decoderCacheGb": "1.5" }, 8 * 2 ** 30, 1.5],
  ])("stored %j with %s bytes of RAM sends %s GB", async (stored, ram, gb) => {
    store(stored);
    const host = new FakeHost().on("get_system_ram_bytes", () => ram).on("set_decoder_cache_budget_bytes", () => null);
    uninstall = install_fake_host(host);
    const sink = { setSystemRamGb: vi.fn(), setCacheGb: vi.fn() };
    await init_decoder_cache_budget(sink);
    expect(sink.setSystemRamGb).toHaveBeenCalledWith(ram / 2 ** 30);
    expect(sink.setCacheGb).toHaveBeenCalledWith(gb);
    expect(localStorage.getItem("qiro.decoderCacheGb")).toBe(String(gb));
    expect(host.callsOf("set_decoder_cache_budget_bytes")[0].args).toEqual({ budgetBytes: Math.trunc(gb * 2 ** 30) });
  });

  it("logs the failure in a plain browser and changes nothing", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const sink = { setSystemRamGb: vi.fn(), setCacheGb: vi.fn() };
    await init_decoder_cache_budget(sink);
    expect(error).toHaveBeenCalledWith("Failed to init cache budget:", expect.any(Error));
    expect(sink.setCacheGb).not.toHaveBeenCalled();
    expect(localStorage.getItem("qiro.decoderCacheGb")).toBeNull();
  });
});
