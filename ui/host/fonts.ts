// The font families the Text tab offers: the native list, else the browser's
// local font query, else a built-in list; favourites first.
import { useCallback, useEffect, useMemo, useState } from "react";
import { invoke, native_runtime_available } from "./host";
import { read_favorite_fonts, write_favorite_fonts } from "./storage";

export const FALLBACK_FONTS: readonly string[] = [
  "Arial",
  "Segoe UI",
  "Calibri",
  "Cambria",
  "Candara",
  "Consolas",
  "Corbel",
  "Georgia",
  "Malgun Gothic",
  "Microsoft JhengHei",
  "Microsoft YaHei",
  "Times New Roman",
  "Trebuchet MS",
  "Verdana",
  "Apple SD Gothic Neo",
  "Helvetica Neue",
  "Noto Sans",
  "Noto Sans KR",
];

const compare = (a: string, b: string) => a.localeCompare(b);

function unique(names: Iterable<string>): string[] {
  return [...new Set(names)];
}

// Trimmed, without empty names or repeats, sorted.
export function normalize_font_names(names: unknown[]): string[] {
  return unique(names.filter((name): name is string => typeof name === "string").map((name) => name.trim()).filter(Boolean)).sort(
    compare,
  );
}

interface LocalFontData {
  family: string;
}

type QueryLocalFonts = () => Promise<LocalFontData[]>;

// The families to show, or null to keep the current ones.
export async function load_font_families(): Promise<string[] | null> {
  if (native_runtime_available()) {
    try {
      const names = normalize_font_names(await invoke<unknown[]>("get_system_fonts"));
      if (names.length > 0) return names;
    } catch {
      // on to the browser's own list
    }
  }
  const query = (window as unknown as { queryLocalFonts?: QueryLocalFonts }).queryLocalFonts;
  if (typeof query !== "function") return null;
  try {
    const names = normalize_font_names((await query.call(window)).map((font) => font?.family));
    return names.length > 0 ? names : null;
  } catch {
    return [...FALLBACK_FONTS]; // permission refused
  }
}

export function displayed_font_list(favorites: string[], families: string[], search: string): string[] {
  const query = search.trim().toLowerCase();
  const favoriteSet = new Set(favorites);
  return unique([...favorites, ...families])
    .filter((name) => name.toLowerCase().includes(query))
    .sort((a, b) => Number(favoriteSet.has(b)) - Number(favoriteSet.has(a)) || compare(a, b));
}

export function toggle_favorite_font(favorites: string[], name: string): string[] {
  return favorites.includes(name) ? favorites.filter((other) => other !== name) : [name, ...favorites];
}

// The editor's font state: loaded once after mount, favourites stored on
// every change and once at mount.
export function useFontList(search: string) {
  const [families, setFamilies] = useState<string[]>(() => [...FALLBACK_FONTS]);
  const [favorites, setFavorites] = useState<string[]>(read_favorite_fonts);

  useEffect(() => {
    let abandoned = false;
    void load_font_families().then((loaded) => {
      if (!abandoned && loaded) setFamilies(loaded);
    });
    return () => {
      abandoned = true;
    };
  }, []);

  useEffect(() => {
    write_favorite_fonts(favorites);
  }, [favorites]);

  const toggleFavorite = useCallback((name: string) => {
    setFavorites((current) => toggle_favorite_font(current, name));
  }, []);

  const fonts = useMemo(() => displayed_font_list(favorites, families, search), [favorites, families, search]);
  return { fonts, favorites, families, toggleFavorite };
}
