// Asked before unsaved changes would be lost (closing the window, Open, New
// Project): save them first, give them up, or stay.
import { useEffect, useId, useRef } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import type { UnsavedChangesAnswer } from "../frame_store";

export interface UnsavedChangesDialogProps {
  projectName: string;
  onAnswer(answer: UnsavedChangesAnswer): void;
}

export function UnsavedChangesDialog({ projectName, onAnswer }: UnsavedChangesDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const messageId = useId();
  const save = useRef<HTMLButtonElement>(null);
  useEffect(() => save.current?.focus(), []);
  return (
    <div className="modal-backdrop unsaved-changes-backdrop">
      <section
        className="unsaved-changes-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={messageId}
        onKeyDown={(event) => {
          // Escape stays here: the dialogs below it must not close with it.
          if (event.key !== "Escape") return;
          event.stopPropagation();
          onAnswer("cancel");
        }}
      >
        <header className="dialog-header">
          <h2 id={titleId}>{t("dialog.unsavedTitle", projectName)}</h2>
        </header>
        <p id={messageId} className="dialog-message">
          {t("dialog.unsavedMessage")}
        </p>
        <footer className="dialog-footer">
          <button type="button" onClick={() => onAnswer("discard")}>
            {t("dialog.unsavedDiscard")}
          </button>
          <button type="button" onClick={() => onAnswer("cancel")}>
            {t("common.cancel")}
          </button>
          <button ref={save} type="button" className="primary" onClick={() => onAnswer("save")}>
            {t("common.save")}
          </button>
        </footer>
      </section>
    </div>
  );
}
