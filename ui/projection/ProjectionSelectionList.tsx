// The projection tab's outputs list: the output quality, Cache All (or
// Cancel while a bake runs), add output, and one row per output with its
// bake state. It only calls back into the editor.
import type { MouseEvent } from "react";
import type { StaleCheckContext } from "../bake_rules/baked_output";
import { OutputBakeProgress, OutputBakeStatus } from "../bake/OutputBakeControls";
import type { NativeRenderBlock } from "../engine/native_eligibility";
import { output_enabled, type MediaItem, type Output, type RenderQuality, type Sequence, type Surface } from "../project/model";
import type { Selection } from "../project/selection";
import { list_mode, type ListMode } from "../project/selection_actions";
import { useI18n } from "../i18n/I18nProvider";
import { QUALITY_LEVELS } from "../preview/quality_labels";
import { NativeRoadNote } from "./NativeRoadNote";
import "./projection.css";

export interface ProjectionSelectionListProps {
  outputs: Output[];
  sequences: Sequence[];
  surfaces: Surface[];
  mediaItems: MediaItem[];
  activeSequenceId: string | undefined;
  // the bake signature covers the all-surface range too
  allSurfaceInPoint?: number;
  allSurfaceOutPoint?: number;
  selection: Selection;
  selectedOutputIds: readonly string[];
  setOutputSelection(id: string, mode: ListMode): void;
  outputQuality: RenderQuality;
  onChangeOutputQuality(quality: RenderQuality): void;
  isOutputBakeRunning: boolean;
  highlightBakeAll?: boolean;
  onBakeAllOutputs(): void;
  onCancelOutputBake(): void;
  onAddOutput(): void;
  onOutputContextMenu(event: MouseEvent, id: string): void;
  /** What keeps the windows off the native render, said above the list. */
  nativeRenderBlock?: NativeRenderBlock | null;
}

export const output_label = (output: Output, index: number) => output.name || `Output ${index + 1}`;

export function ProjectionSelectionList(props: ProjectionSelectionListProps) {
  const { t } = useI18n();
  const { outputs, selection, selectedOutputIds, isOutputBakeRunning: running } = props;
  const context: StaleCheckContext = {
    mediaItems: props.mediaItems,
    sequences: props.sequences,
    surfaces: props.surfaces,
    activeSequenceId: props.activeSequenceId,
    allSurfaceInPoint: props.allSurfaceInPoint,
    allSurfaceOutPoint: props.allSurfaceOutPoint,
  };
  const bakeClass = `library-list-text-button${props.highlightBakeAll ? " highlight-bake-all" : ""}`;
  const quality = t("common.quality");

  return (
    <section className="projection-selection-list" aria-label={t("inspector.outputs")}>
      <div className="library-list-header">
        <h2>{t("inspector.outputs")}</h2>
        <div className="projection-list-actions">
          <select
            className="projection-output-quality"
            aria-label={quality}
            title={quality}
            value={props.outputQuality}
            onChange={(event) => props.onChangeOutputQuality(event.target.value as RenderQuality)}
          >
            {QUALITY_LEVELS.map(([level, key]) => (
              <option key={level} value={level}>
                {`${t("inspector.output")} ${t(key)}`}
              </option>
            ))}
          </select>
          {running ? (
            <button type="button" className={bakeClass} title={t("inspector.cancelBake")} aria-label={t("inspector.cancelBake")} onClick={props.onCancelOutputBake}>
              {t("common.cancel")}
            </button>
          ) : (
            <button type="button" className={bakeClass} title={t("inspector.bakeAllTitle")} disabled={!outputs.some(output_enabled)} onClick={props.onBakeAllOutputs}>
              {t("inspector.bakeAll")}
            </button>
          )}
          <button type="button" className="library-add-button" aria-label={t("inspector.addOutput")} title={t("inspector.addOutput")} onClick={props.onAddOutput}>
            +
          </button>
        </div>
      </div>
      {selectedOutputIds.length > 1 && <div className="projection-selection-status">{selectedOutputIds.length} selected</div>}
      <NativeRoadNote block={props.nativeRenderBlock ?? null} className="projection-native-road-note" />
      <ul className="projection-output-list">
        {outputs.map((output, index) => {
          const active = selectedOutputIds.includes(output.id) || (selection.type === "output" && selection.id === output.id);
          const name = output_label(output, index);
          return (
            <li key={output.id} className={`projection-output-row${output_enabled(output) ? "" : " disabled"}`} data-output-id={output.id}>
              <button
                type="button"
                className={`projection-output-button${active ? " active" : ""}`}
                aria-pressed={active}
                onClick={(event) => props.setOutputSelection(output.id, list_mode(event))}
                onContextMenu={(event) => props.onOutputContextMenu(event, output.id)}
              >
                <span className="projection-output-name">{name}</span>
                <OutputBakeStatus output={output} project={context} />
              </button>
              <OutputBakeProgress output={output} name={name} />
            </li>
          );
        })}
      </ul>
    </section>
  );
}
