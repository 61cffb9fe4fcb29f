// The text clip's font list: the system's families in the desktop runtime,
// a short built-in list in a plain browser; the clip's own family first when
// it is not among them.
import { useEffect, useState } from "react";
import { invoke, native_runtime_available } from "../host/host";
import { normalize_font_names } from "../host/fonts";

const BROWSER_FONTS: readonly string[] = ["Arial", "Calibri", "Segoe UI", "Times New Roman"];

async function load_inspector_fonts(): Promise<string[]> {
  if (!native_runtime_available()) return [...BROWSER_FONTS];
  try {
    return normalize_font_names(await invoke<unknown[]>("get_system_fonts"));
  } catch (error) {
    console.error("Failed to load system fonts", error);
    return [];
  }
}

export function font_choices(fonts: readonly string[], clipFamily: string): string[] {
  return fonts.includes(clipFamily) ? [...fonts] : [clipFamily, ...fonts];
}

let loaded: Promise<string[]> | null = null;

export function useInspectorFonts(): string[] {
  const [fonts, setFonts] = useState<string[]>([]);
  useEffect(() => {
    let abandoned = false;
    loaded ??= load_inspector_fonts();
    void loaded.then((list) => {
      if (!abandoned) setFonts(list);
    });
    return () => {
      abandoned = true;
    };
  }, []);
  return fonts;
}
