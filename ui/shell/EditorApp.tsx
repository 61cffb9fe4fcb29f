// The editor page: binds the project store and the frame's own store, lays
// out the menu bar and the workspace, hosts the popups and dialogs, and
// starts the editor once the first render is up.
import "./editor.css";
import { useEffect, useRef } from "react";
import {
  EditorEngineProvider,
  useEditorTransport,
  useMergedCacheRanges,
  useNativeEngine,
  useNativeEngineValue,
  useNativeEngineView,
  type EditorEngine,
} from "../engine/EditorEngineProvider";
import { native_render_block } from "../engine/native_eligibility";
import type { MediaItem, Surface } from "../project/model";
import { revoke_media_object_urls } from "../project/project_file";
import { projectStore } from "../project/store";
import { useProjectStore, useStoreSelector } from "../project/use_project_store";
import { AboutDialog } from "./dialogs/AboutDialog";
import { NewProjectDialog } from "./dialogs/NewProjectDialog";
import { PerformanceHelpDialog } from "./dialogs/PerformanceHelpDialog";
import { SettingsDialog } from "./dialogs/SettingsDialog";
import { UnsavedChangesDialog } from "./dialogs/UnsavedChangesDialog";
import { create_editor_commands } from "./editor_commands";
import { EditorServicesProvider, useEditorServices, type EditorServices } from "./editor_services";
import { start_editor_once } from "./editor_startup";
import { FrameStoreProvider, useFrame, useFrameStore } from "./frame_context";
import { create_frame_store, create_initial_frame_state, preview_render_quality, type FrameStore } from "./frame_store";
import { destroy_window, native_runtime_available, on_close_requested, type Unlisten } from "../host/host";
import { useI18n } from "../i18n/I18nProvider";
import type { Translate } from "../i18n/translate";
import type { Locale } from "../i18n/types";
import { InspectorPanel, TimelineSlot } from "./PanelSlots";
import { LeftPanel, MEDIA_FILE_INPUT, PROJECT_FILE_INPUT, SURFACE_MEDIA_FILE_INPUT } from "./LeftPanel";
import { EditorMediaLibrary, MediaInspector, SourceVideoSidePane, sourceVideoRef, useEditorMediaWork } from "./MediaSlots";
import { reset_media_work } from "../media/background_jobs";
import { BakeWorkflowProvider, useOutputBakeRunning } from "../bake/bake_context";
import { BakeSlotViews } from "../bake/BakeSlotViews";
import type { BakeWorkflow } from "../bake/bake_workflow";
import { create_editor_bake_workflow } from "./editor_bake";
import { analyzeNativeMediaPathInputs } from "../media/import";
import { import_media_dialog, import_surface_media_dialog } from "../media/import_actions";
import { MenuBar } from "./MenuBar";
import { EditorInspector } from "../inspector/EditorInspector";
import { SequenceDialog, submit_sequence_dialog } from "../inspector/SequenceDialog";
import { EditorTimeline } from "../timeline/EditorTimeline";
import { useTimelineView } from "../timeline/view_store";
import {
  app_menu_entries,
  media_context_menu_entries,
  projection_item_menu_entries,
  sequence_add_menu_entries,
} from "./menu_model";
import { create_native_action_runner } from "../host/native_action";
import { PopupMenu } from "./PopupMenu";
import { EditorOutputsList, EditorProjectionInspector } from "./ProjectionSlots";
import { EditorSurfaceThumbnail, SurfaceThumbnails } from "../projection/SurfaceThumbnails";
import { SequenceThumbnails } from "../media/SequenceThumbnails";
import { render_bake_output_view } from "../preview/BakeOutputView";
import { EditorPreviewStage } from "./EditorPreviewStage";
import { InputViewPane, SequenceViewPane } from "./SurfacePanes";
import { use_projection_outputs } from "./use_projection_outputs";
import { PreviewPanel } from "./PreviewPanel";
import { keep_open_project_path, page_was_restarted, reopen_after_restart } from "./page_restart";
import { create_project_file_commands, type PresetMediaEntry } from "./project_files";
import { create_saved_state, type SavedState } from "./saved_state";
import { create_settings_actions } from "./settings_actions";
import { editor_shortcut, focus_target_of } from "./shortcuts";
import { log_startup_diagnostic_once } from "../host/startup_diagnostics";
import { useEditorViews } from "./use_editor_views";
import { Workspace } from "./Workspace";

export const CACHE_ALL_HIGHLIGHT_MS = 2400;
// What the settings dialog shows until the start-up answers.
const DEFAULT_SYSTEM_RAM_GB = 16;
const DEFAULT_CACHE_GB = 2;

const APP_MENU_LABELS = { file: "menu.file", edit: "menu.edit", help: "menu.help" } as const;

interface Editor extends EditorServices {
  frame: FrameStore;
  engine: EditorEngine;
  bake: BakeWorkflow;
  saved: SavedState;
}

interface Live {
  t: Translate;
  locale: Locale;
  setLocale(locale: Locale): void;
}

// The preset list answered at start-up, kept for New Project.
let rememberedPresets: PresetMediaEntry[] = [];
const presetMedia = {
  remembered: () => rememberedPresets,
  remember: (list: PresetMediaEntry[]) => {
    rememberedPresets = list;
  },
};

const analyze_preset_media = (list: PresetMediaEntry[]): Promise<MediaItem[]> => analyzeNativeMediaPathInputs(list);
const reset_proxy_work = () => reset_media_work();

function create_editor(live: { current: Live }, engine: EditorEngine): Editor {
  const store = projectStore;
  const frame = create_frame_store(create_initial_frame_state(native_runtime_available()));
  const { run_native_action } = create_native_action_runner({
    timeoutMessage: () => live.current.t("error.nativeTimeout"),
    onBusyChange: (busy) => frame.setNativeActionRunning(busy),
  });
  const saved = create_saved_state(store.getState().project);
  const files = create_project_file_commands({
    store,
    frame,
    saved,
    // A question still open is cancelled by a newer one.
    ask_unsaved_changes: (projectName) =>
      new Promise((resolve) => {
        frame.getState().unsavedChanges?.answer("cancel");
        frame.setUnsavedChanges({
          projectName,
          answer: (choice) => {
            frame.setUnsavedChanges(null);
            resolve(choice);
          },
        });
      }),
    t: () => live.current.t,
    run_native_action,
    alert: (text) => window.alert(text),
    confirm: (text) => window.confirm(text),
    prompt: (text, proposed) => window.prompt(text, proposed),
    reset_proxy_work,
    presetMedia,
    analyze_preset_media,
    project_file_input: () => document.querySelector<HTMLInputElement>(PROJECT_FILE_INPUT),
  });
  const { transport } = engine;
  const import_media = () => void import_media_dialog(run_native_action, document.querySelector<HTMLInputElement>(MEDIA_FILE_INPUT));
  const commands = create_editor_commands({ store, frame, files, transport, source_video: () => sourceVideoRef.current, import_media_dialog: import_media });
  const settings = create_settings_actions({
    store,
    frame,
    native: engine.native,
    locale: () => live.current.locale,
    setLocale: (locale) => live.current.setLocale(locale),
    run_native_action,
    reset_proxy_work,
  });
  const bake = create_editor_bake_workflow(store, frame, () => engine.native.getState().enabled, () => live.current.t);
  return { frame, engine, run_native_action, files, transport, commands, settings, bake, saved };
}

// Nothing unsaved leaves without a question: in the desktop host the window's
// close requests come to the page, which asks and then ends the window; in a
// plain browser the page-leave prompt asks (its text is the browser's own).
function useUnsavedChangesGuard(editor: Editor): void {
  useEffect(() => {
    if (!native_runtime_available()) {
      const onBeforeUnload = (event: BeforeUnloadEvent) => {
        if (!editor.files.has_unsaved_changes()) return;
        event.preventDefault();
        event.returnValue = "";
      };
      window.addEventListener("beforeunload", onBeforeUnload);
      return () => window.removeEventListener("beforeunload", onBeforeUnload);
    }
    let deciding = false;
    let gone = false;
    let unlisten: Unlisten | null = null;
    on_close_requested(() => {
      // A second request while the question is up is the same request.
      if (deciding) return;
      deciding = true;
      void editor.files
        .may_discard_changes()
        .then((leave) => (leave ? destroy_window() : undefined))
        .catch((error: unknown) => console.error("Failed to close the window:", error))
        .finally(() => {
          deciding = false;
        });
    }).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      (error: unknown) => console.warn("Close requests are not held for unsaved changes:", error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [editor]);
}

// One listener for the page's life that reads the current state at each key.
function useEditorKeys(editor: Editor): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A modal dialog has the keys to itself.
      if (document.querySelector('[aria-modal="true"]')) return;
      const decision = editor_shortcut(event, focus_target_of(event.target));
      if (decision.preventDefault) event.preventDefault();
      if (decision.blurTarget && event.target instanceof HTMLElement) event.target.blur();
      if (decision.action) editor.commands.run_shortcut(decision.action);
    };
    const onUnload = () => revoke_media_object_urls(projectStore.getState().project.mediaItems);
    window.addEventListener("keydown", onKey);
    window.addEventListener("pagehide", onUnload);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pagehide", onUnload);
    };
  }, [editor]);
}

function EditorPopups() {
  const { t } = useI18n();
  const frame = useFrameStore();
  const { commands } = useEditorServices();
  const appMenu = useFrame((state) => state.appMenu);
  const recentProjects = useFrame((state) => state.recentProjects);
  const snapping = useTimelineView((view) => view.snapEnabled);
  const addMenu = useFrame((state) => state.sequenceAddMenu);
  const mediaMenu = useFrame((state) => state.mediaContextMenu);
  const itemMenu = useFrame((state) => state.projectionItemMenu);
  const selectedCount = useProjectStore((state) => state.selectedMediaItemIds.length);
  const singleSequenceId = useProjectStore((state) => {
    if (state.selectedMediaItemIds.length !== 1) return null;
    const item = state.project.mediaItems.find((candidate) => candidate.id === state.selectedMediaItemIds[0]);
    return item?.type === "sequence" ? item.sequenceId : null;
  });
  const surfaceIds = useProjectStore((state) => state.project.surfaces.map((surface) => surface.id).join("\n"));
  const surfaces = surfaceIds === "" ? [] : surfaceIds.split("\n");

  return (
    <>
      {appMenu && (
        <PopupMenu
          className="app-menu"
          label={t(APP_MENU_LABELS[appMenu.type])}
          position={appMenu}
          entries={app_menu_entries(appMenu.type, { t, recentProjects, hostAvailable: native_runtime_available(), snapping })}
          onChoose={commands.run_menu_command}
          onClose={() => frame.closeAppMenu()}
          ignorePressWithin=".app-menu-nav"
        />
      )}
      {addMenu && (
        <PopupMenu
          className="sequence-add-menu"
          label={t("media.add")}
          position={addMenu}
          entries={sequence_add_menu_entries(t)}
          onChoose={commands.run_menu_command}
          onClose={() => frame.closePopup("sequenceAddMenu")}
        />
      )}
      {mediaMenu && (
        <PopupMenu
          className="media-context-menu"
          label={t("media.media")}
          position={mediaMenu}
          entries={media_context_menu_entries({ selectedCount, singleSequenceId })}
          onChoose={commands.run_menu_command}
          onClose={() => frame.closePopup("mediaContextMenu")}
        />
      )}
      {itemMenu && (
        <PopupMenu
          className="projection-item-context-menu"
          label={itemMenu.type === "output" ? t("inspector.output") : t("inspector.surface")}
          position={itemMenu}
          entries={projection_item_menu_entries({
            t,
            type: itemMenu.type,
            internal: itemMenu.internal,
            surfaceIndex: surfaces.indexOf(itemMenu.id),
            surfaceCount: surfaces.length,
          })}
          onChoose={(command) => commands.run_projection_item(command, itemMenu)}
          onClose={() => frame.closePopup("projectionItemMenu")}
        />
      )}
    </>
  );
}

function EditorDialogs({ editor }: { editor: Editor }) {
  const { locale } = useI18n();
  const { frame, files, settings, engine } = editor;
  const newProjectOpen = useFrame((state) => state.newProjectOpen);
  const aboutOpen = useFrame((state) => state.aboutOpen);
  const performanceHelpOpen = useFrame((state) => state.performanceHelpOpen);
  const settingsDialog = useFrame((state) => state.settingsDialog);
  const unsavedChanges = useFrame((state) => state.unsavedChanges);
  const bakeRunning = useOutputBakeRunning();
  const sequenceDialog = useFrame((state) => state.sequenceDialog);
  const editedSequence = useProjectStore((state) =>
    sequenceDialog?.mode === "edit" ? state.project.sequences.find((sequence) => sequence.id === sequenceDialog.sequenceId) : undefined,
  );
  // read when the dialog opens: its fields start from these values
  const values = frame.getState();
  const engineValues = engine.native.getState();
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(highlightTimer.current), []);

  const openProjectorTab = () => {
    frame.selectLeftTab("projection");
    frame.setPerformanceHelpOpen(false);
    frame.setCacheAllHighlight(true);
    clearTimeout(highlightTimer.current);
    highlightTimer.current = setTimeout(() => frame.setCacheAllHighlight(false), CACHE_ALL_HIGHLIGHT_MS);
  };

  return (
    <>
      {newProjectOpen && <NewProjectDialog onClose={() => frame.setNewProjectOpen(false)} onCreate={(withPreset) => void files.new_project(withPreset)} />}
      {performanceHelpOpen && <PerformanceHelpDialog onClose={() => frame.setPerformanceHelpOpen(false)} onOpenProjectorTab={openProjectorTab} />}
      {settingsDialog && (
        <SettingsDialog
          initialCacheGb={engineValues.cacheGb ?? DEFAULT_CACHE_GB}
          initialEditorPreviewMode={values.editorPreviewMode}
          initialUseNativeEngine={engineValues.enabled}
          initialWebmAlphaNativeSource={values.webmAlphaNativeSource}
          initialOutputBakeParallelism={values.bakeParallelism}
          locale={locale}
          isOutputBakeRunning={bakeRunning}
          nativeEngineAvailable={native_runtime_available()}
          highlightPreviewBehavior={settingsDialog.highlight}
          systemRamGb={engineValues.systemRamGb ?? DEFAULT_SYSTEM_RAM_GB}
          nativeRenderBlock={native_render_block(projectStore.getState().project, true)}
          onOpenCacheFolder={settings.open_cache_folder}
          onClearCacheFolder={settings.clear_cache_folder}
          onCancel={() => frame.closeSettings()}
          onSave={(chosen) => void settings.save_settings(chosen)}
        />
      )}
      {aboutOpen && <AboutDialog onClose={() => frame.setAboutOpen(false)} />}
      {sequenceDialog && (sequenceDialog.mode === "create" || editedSequence) && (
        <SequenceDialog
          mode={sequenceDialog.mode}
          initialSequence={editedSequence}
          onCancel={() => frame.setSequenceDialog(null)}
          onSubmit={(values) => {
            frame.setSequenceDialog(null);
            submit_sequence_dialog(projectStore, sequenceDialog.mode === "edit" ? { mode: "edit", sequenceId: sequenceDialog.sequenceId } : { mode: "create" }, values);
          }}
        />
      )}
      {unsavedChanges && <UnsavedChangesDialog projectName={unsavedChanges.projectName} onAnswer={unsavedChanges.answer} />}
    </>
  );
}

export function EditorApp() {
  log_startup_diagnostic_once("EditorApp render entered");
  return (
    <EditorEngineProvider store={projectStore}>
      <EditorFrame />
    </EditorEngineProvider>
  );
}

function EditorFrame() {
  const { t, locale, setLocale } = useI18n();
  const live = useRef<Live>({ t, locale, setLocale });
  live.current = { t, locale, setLocale };
  const transport = useEditorTransport();
  const native = useNativeEngine();
  const editorRef = useRef<Editor | null>(null);
  editorRef.current ??= create_editor(live, { transport, native });
  const editor = editorRef.current;

  useEffect(() => {
    const restarted = page_was_restarted();
    const reopen = restarted ? reopen_after_restart({ files: editor.files, t: () => live.current.t, alert: (text) => window.alert(text) }) : undefined;
    start_editor_once({ store: projectStore, frame: editor.frame, native, presetMedia, analyze_preset_media, saved: editor.saved, reopen_after_restart: reopen });
    return keep_open_project_path(editor.frame, restarted);
  }, [editor, native]);
  useEditorKeys(editor);
  useUnsavedChangesGuard(editor);
  useEffect(() => {
    const listening = editor.bake.listen_bake_progress();
    return () => void listening.then((unlisten) => unlisten());
  }, [editor]);
  useEditorMediaWork(editor.frame, useNativeEngineValue((state) => state.enabled));

  return (
    <FrameStoreProvider store={editor.frame}>
      <EditorServicesProvider services={editor}>
        <EngineView frame={editor.frame} />
        <BakeWorkflowProvider workflow={editor.bake}>
          <div className="app-shell">
            <EditorMenuBar />
            <EditorWorkspace onProjectFile={(file) => void editor.files.open_project_from_file(file)} />
            <BakeSlotViews renderView={render_bake_output_view} />
            <EditorPopups />
            <EditorDialogs editor={editor} />
          </div>
        </BakeWorkflowProvider>
      </EditorServicesProvider>
    </FrameStoreProvider>
  );
}

// The output button opens and closes the output windows, which follow the editor while open.
function EditorMenuBar() {
  const toggleOutputs = use_projection_outputs();
  return <MenuBar onToggleOutputs={toggleOutputs} />;
}

// Tells the engine what the timeline shows and at which quality the preview renders.
function EngineView({ frame }: { frame: FrameStore }) {
  const { timelineSequence } = useEditorViews();
  useNativeEngineView(timelineSequence, useStoreSelector(frame, preview_render_quality));
  return null;
}

const render_surface_thumbnail = (surface: Surface, selected: boolean) => <EditorSurfaceThumbnail surface={surface} selected={selected} />;

// The timeline with what the engine gives it: decoded ranges while the engine is on, and the scrubbing flag.
function EngineTimeline({ importMediaToNewSurfaces }: { importMediaToNewSurfaces(): void }) {
  const transport = useEditorTransport();
  const cacheRanges = useMergedCacheRanges();
  const engineOn = useNativeEngineValue((state) => state.enabled);
  return (
    <EditorTimeline
      cacheRanges={cacheRanges}
      nativeEngineOn={engineOn}
      setSeeking={transport.setScrubbing}
      importMediaToNewSurfaces={importMediaToNewSurfaces}
      renderSurfaceThumbnail={render_surface_thumbnail}
    />
  );
}

function EditorWorkspace({ onProjectFile }: { onProjectFile(file: File): void }) {
  const { commands, run_native_action } = useEditorServices();
  const importSurfaceMedia = () => void import_surface_media_dialog(run_native_action, document.querySelector<HTMLInputElement>(SURFACE_MEDIA_FILE_INPUT));
  return (
    <Workspace
      left={
        <LeftPanel
          onProjectFile={onProjectFile}
          mediaLibrary={<EditorMediaLibrary onImport={() => commands.run_menu_command({ type: "import-media" })} />}
          projectionList={<EditorOutputsList />}
          backgroundRenderers={
            <>
              <SurfaceThumbnails />
              <SequenceThumbnails />
            </>
          }
        />
      }
      preview={<PreviewPanel renderStage={(quality) => <EditorPreviewStage qualityControl={quality} />} renderSidePane={(pane) =>
            pane.kind === "source-video" ? (
              <SourceVideoSidePane mediaItemId={pane.mediaItemId} />
            ) : pane.kind === "input-view" ? (
              <InputViewPane surfaceId={pane.surfaceId} />
            ) : (
              <SequenceViewPane sequenceId={pane.sequenceId} />
            )
          } />}
      inspector={
        <InspectorPanel>
          <EditorInspector>
            <MediaInspector />
            <EditorProjectionInspector />
          </EditorInspector>
        </InspectorPanel>
      }
      timeline={
        <TimelineSlot>
          <EngineTimeline importMediaToNewSurfaces={importSurfaceMedia} />
        </TimelineSlot>
      }
    />
  );
}
