// What the outputs list shows of an output's bake: its status (or "stale"
// once the project no longer matches the bake), its progress while it runs
// and its failure's text.
import "./bake.css";
import type { Output } from "../project/model";
import { useStoreSelector } from "../project/use_project_store";
import { useI18n } from "../i18n/I18nProvider";
import { bake_is_stale, bake_status_label, type StaleCheckContext } from "../bake_rules/baked_output";
import { baked_file_exists, bakedFilesStore } from "../bake_rules/baked_files";

/** Beside an output's name; nothing while the output was never baked. */
export function OutputBakeStatus({ output, project }: { output: Output; project: StaleCheckContext }) {
  const { t } = useI18n();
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

/** Below an output's name: the progress of a running bake, the text of a failed one. */
export function OutputBakeProgress({ output, name }: { output: Output; name: string }) {
  const { t } = useI18n();
  const bake = output.bake;
  const percent = Math.round((bake.progress ?? 0) * 100);
  return (
    <>
      {bake.status === "pending" && (
        <div className="output-bake-progress" role="progressbar" aria-label={`${t("inspector.bakeProgress")}: ${name}`} aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <div className="output-bake-progress-fill" style={{ width: `${percent}%` }} />
        </div>
      )}
      {bake.status === "failed" && bake.error && (
        <p className="output-bake-error" role="alert">
          {t("inspector.bakeError")}: {bake.error}
        </p>
      )}
    </>
  );
}
