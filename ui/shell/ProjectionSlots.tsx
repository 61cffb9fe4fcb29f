// The projection area's pieces in the frame: the outputs list in the
// Projection tab and the projection controls in the inspector.
import { useMemo, type MouseEvent } from "react";
import { useBakeWorkflow, useOutputBakeRunning } from "../bake/bake_context";
import { useNativeEngineValue } from "../engine/EditorEngineProvider";
import { native_render_block } from "../engine/native_eligibility";
import type { RenderQuality } from "../project/model";
import { first_unassigned_display } from "../project/outputs";
import { projectStore } from "../project/store";
import { useProjectStore } from "../project/use_project_store";
import { ProjectionInspector } from "../projection/ProjectionInspector";
import { ProjectionSelectionList } from "../projection/ProjectionSelectionList";
import { useEditorServices } from "./editor_services";
import { refresh_displays } from "./editor_startup";
import { useFrame, useFrameStore } from "./frame_context";
import { write_output_quality } from "../host/storage";

export function EditorOutputsList() {
  const frame = useFrameStore();
  const workflow = useBakeWorkflow();
  const running = useOutputBakeRunning();
  const outputs = useProjectStore((state) => state.project.outputs);
  const sequences = useProjectStore((state) => state.project.sequences);
  const surfaces = useProjectStore((state) => state.project.surfaces);
  const mediaItems = useProjectStore((state) => state.project.mediaItems);
  const activeSequenceId = useProjectStore((state) => state.project.activeSequenceId);
  const allSurfaceInPoint = useProjectStore((state) => state.project.allSurfaceInPoint);
  const allSurfaceOutPoint = useProjectStore((state) => state.project.allSurfaceOutPoint);
  const selection = useProjectStore((state) => state.selection);
  const selectedOutputIds = useProjectStore((state) => state.selectedOutputIds);
  const outputQuality = useFrame((state) => state.outputQuality);
  const highlight = useFrame((state) => state.cacheAllHighlight);
  const project = useProjectStore((state) => state.project);
  const engineOn = useNativeEngineValue((state) => state.enabled);
  const nativeRenderBlock = useMemo(() => native_render_block(project, engineOn), [project, engineOn]);

  const openMenu = (event: MouseEvent, id: string) => {
    event.preventDefault();
    projectStore.select({ type: "output", id });
    frame.openPopup("projectionItemMenu", { type: "output", id, internal: false, x: event.clientX, y: event.clientY });
  };
  const changeQuality = (quality: RenderQuality) => {
    frame.setOutputQuality(quality);
    write_output_quality(quality);
  };

  return (
    <ProjectionSelectionList
      outputs={outputs}
      sequences={sequences}
      surfaces={surfaces}
      mediaItems={mediaItems}
      activeSequenceId={activeSequenceId}
      allSurfaceInPoint={allSurfaceInPoint}
      allSurfaceOutPoint={allSurfaceOutPoint}
      selection={selection}
      selectedOutputIds={selectedOutputIds}
      setOutputSelection={projectStore.setOutputSelection}
      outputQuality={outputQuality}
      onChangeOutputQuality={changeQuality}
      isOutputBakeRunning={running}
      highlightBakeAll={highlight}
      onBakeAllOutputs={() => void workflow.run_output_bake()}
      onCancelOutputBake={() => workflow.cancel_output_bake()}
      onAddOutput={() => projectStore.addOutput(first_unassigned_display(projectStore.getState().project, frame.getState().displays)?.id)}
      onOutputContextMenu={openMenu}
      nativeRenderBlock={nativeRenderBlock}
    />
  );
}

export function EditorProjectionInspector() {
  const frame = useFrameStore();
  const { run_native_action } = useEditorServices();
  const project = useProjectStore((state) => state.project);
  const selection = useProjectStore((state) => state.focusedSelection ?? state.selection);
  const selectedSurfaceIds = useProjectStore((state) => state.selectedSurfaceIds);
  const selectedOutputIds = useProjectStore((state) => state.selectedOutputIds);
  const displays = useFrame((state) => state.displays);
  return (
    <ProjectionInspector
      project={project}
      selection={selection}
      selectedSurfaceIds={selectedSurfaceIds}
      selectedOutputIds={selectedOutputIds}
      displays={displays}
      onRefreshDisplays={() => void run_native_action(() => refresh_displays({ store: projectStore, frame }), 5000, "refresh displays")}
      updateOutput={projectStore.updateOutput}
      updateSurface={projectStore.updateSurface}
      setOutputBlends={projectStore.setOutputBlends}
      setSurfaceBlends={projectStore.setSurfaceBlends}
      onSetSurfaceSourceSequence={(id, sourceSequenceId) => projectStore.updateSurface(id, { sourceSequenceId })}
      setSurfaceUseOwnSequence={projectStore.setSurfaceUseOwnSequence}
      createSurfaceSourceSequence={projectStore.createSurfaceSourceSequence}
    />
  );
}
