// The choice between a project with the preset media and an empty one.
import { useEffect, useId, useRef, type PointerEvent, type Ref } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { useEscapeToClose } from "./AboutDialog";

interface NewProjectOptionProps {
  ref?: Ref<HTMLButtonElement>;
  // the picture: a glowing surface frame with sparks, or an empty dashed frame
  kind: "preset" | "empty";
  title: string;
  description: string;
  onChoose(): void;
}

function NewProjectOption({ ref, kind, title, description, onChoose }: NewProjectOptionProps) {
  return (
    <button ref={ref} type="button" className="new-project-option" onClick={onChoose}>
      <span className={`new-project-picture new-project-picture-${kind}`} aria-hidden="true">
        <span className="new-project-frame" />
        {kind === "preset" && (
          <>
            <span className="new-project-spark" />
            <span className="new-project-spark" />
            <span className="new-project-spark" />
          </>
        )}
      </span>
      <span className="new-project-option-title">{title}</span>
      <span className="new-project-option-description">{description}</span>
      <span className="new-project-arrow" aria-hidden="true">
        →
      </span>
    </button>
  );
}

export interface NewProjectDialogProps {
  onClose(): void;
  // the dialog stays until the new project is in
  onCreate(withPreset: boolean): void;
}

export function NewProjectDialog({ onClose, onCreate }: NewProjectDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const firstOption = useRef<HTMLButtonElement>(null);
  useEscapeToClose(onClose);
  useEffect(() => firstOption.current?.focus(), []);

  // Only a press on the backdrop itself: a drag that starts inside and ends outside keeps it.
  const onBackdrop = (event: PointerEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  return (
    <div className="modal-backdrop" onPointerDown={onBackdrop}>
      <section className="new-project-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="dialog-header">
          <div>
            <h2 id={titleId}>{t("dialog.newProjectTitle")}</h2>
            <p>{t("dialog.newProjectDescription")}</p>
          </div>
          <button type="button" className="dialog-close" aria-label={t("common.close")} title={t("common.close")} onClick={onClose}>
            ×
          </button>
        </header>
        <div className="new-project-options">
          <NewProjectOption ref={firstOption} kind="preset" title={t("dialog.withPreset")} description={t("dialog.withPresetDescription")} onChoose={() => onCreate(true)} />
          <NewProjectOption kind="empty" title={t("dialog.emptyProject")} description={t("dialog.emptyProjectDescription")} onChoose={() => onCreate(false)} />
        </div>
      </section>
    </div>
  );
}
