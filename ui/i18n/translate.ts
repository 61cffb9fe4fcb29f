import { en, type TranslationKey } from "./en";
import { ko } from "./ko";
import type { Locale, TranslationValue } from "./types";

export const TRANSLATION_TABLES: Record<Locale, Record<TranslationKey, TranslationValue>> = { en, ko };

export type Translate = (key: TranslationKey, ...args: Array<string | number>) => string;

// The current locale's text, else the English one; a key in neither table
// gives an empty text, so the component shows nothing in its place.
export function translate(locale: Locale, key: string, args: Array<string | number> = []): string {
  const value: TranslationValue | undefined =
    (TRANSLATION_TABLES[locale] as Record<string, TranslationValue>)[key] ?? (en as Record<string, TranslationValue>)[key];
  if (value === undefined) return "";
  return typeof value === "function" ? value(...args.map(String)) : value;
}

export function translator(locale: Locale): Translate {
  return (key, ...args) => translate(locale, key, args);
}
