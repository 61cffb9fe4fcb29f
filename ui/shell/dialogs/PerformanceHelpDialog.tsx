// The tip offered when output playback stutters: open the Projection tab
// and cache the outputs.
import { useEffect, useId, useRef } from "react";
import { useI18n } from "../../i18n/I18nProvider";

export interface PerformanceHelpDialogProps {
  onClose(): void;
  onOpenProjectorTab(): void;
}

export function PerformanceHelpDialog({ onClose, onOpenProjectorTab }: PerformanceHelpDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const action = useRef<HTMLButtonElement>(null);
  useEffect(() => action.current?.focus(), []);
  return (
    <div className="modal-backdrop">
      <section className="performance-help-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="dialog-header">
          <h2 id={titleId}>{t("dialog.performanceHelpTitle")}</h2>
          <button type="button" className="dialog-close" aria-label={t("dialog.close")} title={t("dialog.close")} onClick={onClose}>
            x
          </button>
        </header>
        <p className="dialog-message">{t("dialog.performanceHelpMessage")}</p>
        <footer className="dialog-footer">
          <button type="button" onClick={onClose}>
            {t("common.close")}
          </button>
          <button ref={action} type="button" className="primary" onClick={onOpenProjectorTab}>
            {t("dialog.performanceHelpOpenProjector")}
          </button>
        </footer>
      </section>
    </div>
  );
}
