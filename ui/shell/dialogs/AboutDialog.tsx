// The About box: the start-up artwork with the version and the maker's link.
import { useEffect, useRef, type MouseEvent } from "react";
import { invoke, native_runtime_available } from "../../host/host";
import { useI18n } from "../../i18n/I18nProvider";
import { CloseIcon } from "../icons";

export const APP_VERSION_LABEL = "v0.1.4";
export const MAKER_URL = "https://qiro.example/";

// Escape anywhere closes the dialog while it is open.
export function useEscapeToClose(onClose: () => void): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function AboutDialog({ onClose }: { onClose(): void }) {
  const { t } = useI18n();
  const closeButton = useRef<HTMLButtonElement>(null);
  useEscapeToClose(onClose);
  useEffect(() => closeButton.current?.focus(), []);

  // In the program the address opens outside it; a browser follows the link.
  const onLink = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!native_runtime_available()) return;
    event.preventDefault();
    invoke("open_external_url", { url: MAKER_URL }).catch((error: unknown) => {
      console.error("Failed to open Brixhaven website:", error);
    });
  };

  return (
    <div className="about-dialog" role="dialog" aria-label={t("menu.about")}>
      <span className="about-dialog-version">{APP_VERSION_LABEL}</span>
      <a className="about-dialog-credit" href={MAKER_URL} rel="noreferrer" target="_blank" onClick={onLink}>
        <span>Made By</span>
        <img src="/logo/brixhavenlogo.png" alt="Brixhaven" />
      </a>
      <button ref={closeButton} type="button" className="about-dialog-close" aria-label={t("common.close")} title={t("common.close")} onClick={onClose}>
        <CloseIcon size={14} />
      </button>
    </div>
  );
}
