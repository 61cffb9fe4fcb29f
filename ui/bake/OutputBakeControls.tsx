// The bake controls the outputs list shows: the Cache All / Cancel button and
// each output's bake status. OutputBakePanel gathers them with each output's
// progress and failure text, for the projection tab.
import "./bake.css";
import { output_enabled, type Output } from "../project/model";
import { useProjectStore } from "../project/use_project_store";
import { useI18n } from "../shell/i18n/I18nProvider";
import { useOutputBakeRunning, useBakeWorkflow } from "./bake_context";
import { bake_is_stale, bake_status_label } from "./baked_output";
import { baked_file_exists, bakedFilesStore } from "./baked_files";
import { useStoreSelector } from "../project/use_project_store";

export function BakeAllButton({ highlight = false }: { highlight?: boolean }) {
  const { t } = useI18n();
  const workflow = useBakeWorkflow();
  const running = useOutputBakeRunning();
  const anyEnabled = useProjectStore((state) => state.project.outputs.some(output_enabled));
  const className = `library-list-text-button${highlight ? " highlight-bake-all" : ""}`;
  if (running) {
    return (
      <button type="button" className={className} title={t("inspector.cancelBake")} aria-label={t("inspector.cancelBake")} onClick={() => workflow.cancel_output_bake()}>
        {t("common.cancel")}
      </button>
    );
  }
  return (
    <button type="button" className={className} title={t("inspector.bakeAllTitle")} disabled={!anyEnabled} onClick={() => void workflow.run_output_bake()}>
      {t("inspector.bakeAll")}
    </button>
  );
}

/** Beside an output's name; nothing while the output was never baked. */
export function OutputBakeStatus({ output }: { output: Output }) {
  const { t } = useI18n();
  const project = useProjectStore((state) => state.project);
  useStoreSelector(bakedFilesStore, (state) => state.files);
  if (output.bake.status === "none") return null;
  if (bake_is_stale(project, output, { fileExists: baked_file_exists })) {
    return (
      <span className="output-bake-status output-bake-status-stale" title={t("inspector.staleBake")}>
        stale
      </span>
    );
  }
  return <span className={`output-bake-status output-bake-status-${output.bake.status}`}>{bake_status_label(output.bake, t)}</span>;
}

function OutputBakeRow({ output, index }: { output: Output; index: number }) {
  const { t } = useI18n();
  const bake = output.bake;
  const pending = bake.status === "pending";
  const percent = Math.round((bake.progress ?? 0) * 100);
  return (
    <li className={`output-bake-row${output_enabled(output) ? "" : " disabled"}`} data-output-id={output.id}>
      <div className="output-bake-row-head">
        <span className="output-bake-name">{output.name || `Output ${index + 1}`}</span>
        <OutputBakeStatus output={output} />
      </div>
      {pending && (
        <div
          className="output-bake-progress"
          role="progressbar"
          aria-label={`${t("inspector.bakeProgress")}: ${output.name || `Output ${index + 1}`}`}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <div className="output-bake-progress-fill" style={{ width: `${percent}%` }} />
        </div>
      )}
      {bake.status === "failed" && bake.error && (
        <p className="output-bake-error" role="alert">
          {t("inspector.bakeError")}: {bake.error}
        </p>
      )}
    </li>
  );
}

export function OutputBakePanel({ highlight = false }: { highlight?: boolean }) {
  const { t } = useI18n();
  const outputs = useProjectStore((state) => state.project.outputs);
  return (
    <section className="output-bake-panel" aria-label={t("inspector.outputs")}>
      <div className="library-list-header">
        <h2>{t("inspector.outputs")}</h2>
        <BakeAllButton highlight={highlight} />
      </div>
      <ul className="output-bake-list">
        {outputs.map((output, index) => (
          <OutputBakeRow key={output.id} output={output} index={index} />
        ))}
      </ul>
    </section>
  );
}
