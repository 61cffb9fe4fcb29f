import { read_storage_text, write_storage_text, STORAGE_KEYS } from "../host/storage";
import type { Locale } from "./types";

function is_locale(value: unknown): value is Locale {
  return value === "en" || value === "ko";
}

// The user's earlier pick wins (only with its preference flag), else the
// browser language.
export function choose_initial_locale(): Locale {
  if (typeof window === "undefined") return "en";
  const stored = read_storage_text(STORAGE_KEYS.locale);
  if (read_storage_text(STORAGE_KEYS.localePreference) === "1" && is_locale(stored)) return stored;
  const language = typeof navigator === "undefined" ? "" : (navigator.language ?? "");
  return language.toLowerCase().startsWith("ko") ? "ko" : "en";
}

export function persist_locale(locale: Locale): void {
  write_storage_text(STORAGE_KEYS.locale, locale);
  write_storage_text(STORAGE_KEYS.localePreference, "1");
}
