import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { choose_initial_locale, persist_locale } from "./locale";
import { translator, type Translate } from "./translate";
import type { Locale } from "./types";

export interface I18nContextValue {
  locale: Locale;
  setLocale: (locale: Locale) => void;
  t: Translate;
}

const I18nContext = createContext<I18nContextValue | null>(null);

export function I18nProvider({ children }: { children?: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>(choose_initial_locale);
  const setLocale = useCallback((next: Locale) => {
    setLocaleState(next);
    persist_locale(next);
  }, []);
  const value = useMemo(() => ({ locale, setLocale, t: translator(locale) }), [locale, setLocale]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nContextValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error("useI18n must be used inside I18nProvider");
  return value;
}
