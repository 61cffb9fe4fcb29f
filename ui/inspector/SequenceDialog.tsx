// Creates a sequence or edits its options.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import type { Sequence } from "../project/model";
import type { ProjectActions } from "../project/store";
import { useI18n } from "../i18n/I18nProvider";
import { NumberScrubberField } from "./NumberScrubberField";
import {
  initial_sequence_values,
  SEQUENCE_FPS_LIMITS,
  SEQUENCE_SIZE_LIMITS,
  sequence_dialog_error,
  submitted_sequence_values,
  type SequenceDialogValues,
} from "./sequence_dialog";
import "./inspector.css";

export interface SequenceDialogProps {
  mode: "create" | "edit";
  initialSequence?: Sequence;
  onCancel(): void;
  onSubmit(values: SequenceDialogValues): void;
}

export function SequenceDialog({ mode, initialSequence, onCancel, onSubmit }: SequenceDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const nameId = useId();
  const formRef = useRef<HTMLFormElement>(null);
  const [values, setValues] = useState(() => initial_sequence_values(mode === "edit" ? initialSequence : undefined));
  const error = sequence_dialog_error(values, t);
  const set = (patch: Partial<SequenceDialogValues>) => setValues((current) => ({ ...current, ...patch }));

  useEffect(() => {
    formRef.current?.querySelector<HTMLInputElement>("input")?.focus();
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!error) onSubmit(submitted_sequence_values(values));
  };

  return (
    <div className="inspector-dialog-backdrop" onPointerDown={(event) => event.target === event.currentTarget && onCancel()}>
      <form
        ref={formRef}
        className="inspector-dialog sequence-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={submit}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.stopPropagation();
            onCancel();
          }
        }}
      >
        <header>
          <h2 id={titleId}>{mode === "create" ? t("dialog.newSequence") : t("dialog.sequenceOptions")}</h2>
          <button type="button" className="inspector-dialog-close" title={t("common.close")} aria-label={t("common.close")} onClick={onCancel}>x</button>
        </header>
        <div className="inspector-row">
          <label htmlFor={nameId}>{t("dialog.sequenceName")}</label>
          <div className="inspector-control">
            <input id={nameId} type="text" value={values.name} onChange={(event) => set({ name: event.target.value })} />
          </div>
        </div>
        <NumberScrubberField label={t("dialog.sequenceWidth")} min={SEQUENCE_SIZE_LIMITS.min} max={SEQUENCE_SIZE_LIMITS.max} step={1}
          value={values.width} drag={false} passInvalid onChange={(width) => set({ width })} />
        <NumberScrubberField label={t("dialog.sequenceHeight")} min={SEQUENCE_SIZE_LIMITS.min} max={SEQUENCE_SIZE_LIMITS.max} step={1}
          value={values.height} drag={false} passInvalid onChange={(height) => set({ height })} />
        <NumberScrubberField label={t("dialog.sequenceFps")} min={SEQUENCE_FPS_LIMITS.min} max={SEQUENCE_FPS_LIMITS.max} step={0.01}
          value={values.fps} drag={false} passInvalid onChange={(fps) => set({ fps })} />
        <p className="inspector-dialog-error" role="alert">{error ?? ""}</p>
        <footer>
          <button type="button" onClick={onCancel}>{t("dialog.cancel")}</button>
          <button type="submit" className="primary" disabled={error !== null}>{mode === "create" ? t("dialog.create") : t("common.save")}</button>
        </footer>
      </form>
    </div>
  );
}

/** What confirming does: options of the edited sequence, else a new sequence (for a new surface when asked). */
export function submit_sequence_dialog(
  store: Pick<ProjectActions, "updateSequenceOptions" | "createSurfaceSequenceAsset" | "createSequenceAsset">,
  request: { mode: "create" | "edit"; sequenceId?: string; forSurface?: boolean },
  values: SequenceDialogValues,
): void {
  if (request.mode === "edit") {
    if (request.sequenceId !== undefined) store.updateSequenceOptions(request.sequenceId, values);
  } else if (request.forSurface) {
    store.createSurfaceSequenceAsset(values);
  } else {
    store.createSequenceAsset(values);
  }
}
