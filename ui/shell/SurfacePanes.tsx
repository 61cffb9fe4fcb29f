// The surface editor's two panes beside the world stage: the Input View (a
// surface's source area, cropped on its source sequence) and the Sequence
// View (the plain sequence editor). Each is a stage of its own.
import { useMemo } from "react";
import { surface_view_target } from "../preview/surface_view_target";
import { is_timeline_selection } from "../project/selection";
import { useI18n } from "../i18n/I18nProvider";
import { useEditorStageInputs } from "./EditorPreviewStage";
import { PreviewStage } from "../preview/PreviewStage";

const NO_OUTPUTS: [] = [];

export function InputViewPane({ surfaceId }: { surfaceId: string }) {
  const { t } = useI18n();
  const { project, stage } = useEditorStageInputs(true);
  const selection = useMemo(() => ({ type: "projectionTarget" as const, id: surfaceId }), [surfaceId]);
  // The surface's source, else the active sequence.
  const sequence = surface_view_target(project, selection)?.sequence ?? null;
  // The edited set: the selected surfaces (or this one), always with this one.
  const selected = stage.selectedSurfaceIds;
  const edited = useMemo(() => (selected.length > 0 ? selected : [surfaceId]), [selected, surfaceId]);
  const surfaces = useMemo(
    () => project.surfaces.filter((candidate) => candidate.id === surfaceId || edited.includes(candidate.id)),
    [project.surfaces, surfaceId, edited],
  );
  return (
    <section className="surface-internal-pane" aria-label={t("panel.inputView")}>
      {sequence && (
        <PreviewStage
          {...stage}
          activeSequence={sequence}
          surfaces={surfaces}
          outputs={NO_OUTPUTS}
          selection={selection}
          selectedSurfaceIds={edited}
          surfaceEditMode="crop"
          maxRenderFps={sequence?.fps}
          showFps={false}
        />
      )}
    </section>
  );
}

export function SequenceViewPane({ sequenceId }: { sequenceId: string }) {
  const { t } = useI18n();
  const { project, stage } = useEditorStageInputs(false);
  const sequence = project.sequences.find((candidate) => candidate.id === sequenceId) ?? null;
  return (
    <section className="surface-internal-pane" aria-label={t("panel.sequenceView")}>
      <PreviewStage
        {...stage}
        activeSequence={sequence}
        surfaces={NO_OUTPUTS}
        outputs={NO_OUTPUTS}
        hideProjectionGuides
        showEditingControls={is_timeline_selection(stage.selection)}
        maxRenderFps={sequence?.fps}
      />
    </section>
  );
}
