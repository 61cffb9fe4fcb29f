import { afterEach, describe, expect, it } from "vitest";
import { TestHost, install_test_host } from "./test_host";
import { FALLBACK_FONTS, displayed_font_list, load_font_families, toggle_favorite_font } from "./fonts";

let uninstall: () => void = () => {};
afterEach(() => {
  uninstall();
  uninstall = () => {};
  delete (window as { queryLocalFonts?: unknown }).queryLocalFonts;
});

function set_local_fonts(query: () => Promise<{ family: string }[]>) {
  (window as { queryLocalFonts?: unknown }).queryLocalFonts = query;
}

describe("font families", () => {
  it("take the native list trimmed, without repeats, sorted", async () => {
    uninstall = install_test_host(new TestHost().on("get_system_fonts", () => [" Noto Sans ", "Arial", "Noto Sans", "", "  "]));
    await expect(load_font_families()).resolves.toEqual(["Arial", "Noto Sans"]);
  });

  it("fall through a failed or empty native list to the local font query", async () => {
    uninstall = install_test_host(new TestHost().on("get_system_fonts", () => ["  "]));
    set_local_fonts(async () => [{ family: "Zed" }, { family: "Abc" }, { family: "Zed" }]);
    await expect(load_font_families()).resolves.toEqual(["Abc", "Zed"]);
  });

  it.each([
    ["no query", undefined, null],
    ["a refused query", () => Promise.reject(new DOMException("denied", "NotAllowedError")), [...FALLBACK_FONTS]],
    ["an empty answer", () => Promise.resolve([]), null],
  ])("in a plain browser with %s keep or reset the fallback list", async (_name, query, expected) => {
    if (query) set_local_fonts(query);
    await expect(load_font_families()).resolves.toEqual(expected);
  });
});

describe("displayed font list", () => {
  it("shows the fallback list sorted", () => {
    const list = displayed_font_list([], [...FALLBACK_FONTS], "");
    expect(list).toHaveLength(18);
    expect(list[0]).toBe("Apple SD Gothic Neo");
    expect(list[17]).toBe("Verdana");
  });

  it("puts favourites first, filters case-insensitively and keeps vanished favourites", () => {
    const families = ["Arial", "Verdana", "Georgia", "Consolas", "Calibri", "Times"];
    expect(displayed_font_list(["Verdana", "Gone Font"], families, " A ")).toEqual(["Verdana", "Arial", "Calibri", "Consolas", "Georgia"]);
    expect(displayed_font_list(["Verdana", "Gone Font"], families, "   ")).toEqual([
      "Gone Font",
      "Verdana",
      "Arial",
      "Calibri",
      "Consolas",
      "Georgia",
      "Times",
    ]);
  });

  it("toggles a favourite out (every copy) or in at the front", () => {
    expect(toggle_favorite_font(["A", "B", "A"], "A")).toEqual(["B"]);
    expect(toggle_favorite_font(["B"], "C")).toEqual(["C", "B"]);
  });
});
