// The editor's side of the output windows: opening and closing them, keeping
// them in step through the projection channel (and the native engine, while
// it draws them), and answering what they ask.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { useEditorTransport, useNativeEngine } from "../engine/EditorEngineProvider";
import { close_native_renderer } from "../engine/native_engine_commands";
import { native_render_eligible } from "../engine/native_eligibility";
import { projection_display_ids } from "../project/outputs";
import { active_sequence } from "../project/selection";
import { projectStore } from "../project/store";
import { editor_views } from "./editor_views";
import { useEditorServices } from "./editor_services";
import { useI18n } from "../i18n/I18nProvider";
import { useFrame, useFrameStore } from "./frame_context";
import { invoke, native_runtime_available } from "../host/host";
import { host_invoke } from "../host/project_host";
import { read_native_webm_alpha_output_enabled } from "../host/storage";
import { native_source_preference } from "../project/native_timeline";
import { create_native_output_sync } from "../engine/native_output_sync";
import { create_revision_counter, is_baked_output_failed_message, is_performance_message, is_ready_message, PROJECTION_CHANNEL } from "../preview/projection_protocol";
import { bakedFilesStore, report_baked_file_missing } from "../bake_rules/baked_files";
import { create_projection_publisher, published_clock_time, type PublishInputs } from "../preview/projection_publisher";
import { window_plays_baked_output } from "../preview/window_baked_output";
import type { Project } from "../project/model";
import { keep_output_window_labels, page_was_restarted, read_output_window_labels, take_back_output_windows } from "./page_restart";

const WINDOW_ACTION_MS = 5000;
const BETWEEN_WINDOWS_MS = 300;

interface OutputWindowInfo {
  label: string;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const message_of = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Gives the toggle of the output button; keeps open windows in step while mounted. */
export function use_projection_outputs(): () => void {
  const frame = useFrameStore();
  const { run_native_action } = useEditorServices();
  const { t } = useI18n();
  const transport = useEditorTransport();
  const native = useNativeEngine();
  const publisher = useMemo(() => create_projection_publisher(create_revision_counter()), []);
  const nativeSync = useMemo(() => create_native_output_sync(host_invoke, (text) => native.reportIssue(text)), [native]);

  const inputs = useCallback((): PublishInputs => {
    const state = projectStore.getState();
    const sequence = editor_views(state).previewSequence ?? active_sequence(state.project) ?? null;
    const { isScrubbing, isLooping, playbackRate } = transport.getState();
    const end = sequence ? (sequence.outPoint ?? sequence.duration) : 0;
    const playing = state.isPlaying && !isScrubbing;
    return {
      project: state.project,
      ...published_clock_time({
        clock: transport.clock.current,
        clockEnd: transport.playRange().end,
        storeTime: state.currentTime,
        isPlaying: playing,
        isLooping,
        end,
        sequence,
      }),
      isPlaying: playing,
      isLooping,
      playbackRate,
      outputQuality: frame.getState().outputQuality,
      // The windows leave their picture to the engine only where it draws them.
      nativeRenderEnabled: native_render_eligible(state.project, native.getState().enabled),
    };
  }, [frame, transport, native]);

  // The engine's renderers go before their windows do.
  const close_windows = useCallback(async () => {
    if (native.outputsHaveRenderers()) {
      for (const label of native.getState().outputWindowLabels) {
        try {
          await close_native_renderer(label);
        } catch (error) {
          console.error("Failed to close native renderer:", error);
          native.reportIssue(`Native engine close failed: ${message_of(error)}`);
        }
      }
    }
    await invoke("close_projection_output_windows");
  }, [native]);

  const mark_closed = useCallback(() => {
    native.setOutputWindowLabels([]);
    frame.setOutputWindowsOpen(false);
  }, [frame, native]);

  // Windows a dead page left open: taken back at once, before the restarted
  // editor's first message box can hold the page.
  const takenBack = useRef(false);
  useEffect(() => {
    const restarted = page_was_restarted();
    const left = restarted && native_runtime_available() && !takenBack.current ? read_output_window_labels() : [];
    takenBack.current = true;
    const stop = keep_output_window_labels(native, restarted);
    if (left.length > 0) {
      void take_back_output_windows(left, {
        publish: () => publisher.publish_full({ ...inputs(), nativeRenderEnabled: false }),
        close_renderer: close_native_renderer,
        adopt: (labels) => {
          native.setOutputWindowLabels(labels);
          frame.setOutputWindowsOpen(true);
        },
      });
    }
    return stop;
  }, [native, publisher, inputs, frame]);

  // Publishing while windows are open: on every change of the store, the
  // frame, the transport or the engine. Windows the engine draws get the
  // active sequence from it; the editor's own stream pauses meanwhile.
  const open = useFrame((state) => state.outputWindowsOpen);
  useEffect(() => {
    if (!open) return undefined;
    let bakesAskedFor: { project: Project; labels: readonly string[]; files: unknown } | null = null;
    const update = () => {
      const published = inputs();
      publisher.update(published);
      // A window playing its bake keeps the engine out of it; a baked file
      // found missing (or failing in its window) gives the window back.
      const labels = native.getState().outputWindowLabels;
      const files = bakedFilesStore.getState().files;
      if (bakesAskedFor?.project !== published.project || bakesAskedFor.labels !== labels || bakesAskedFor.files !== files) {
        bakesAskedFor = { project: published.project, labels, files };
        native.setBakedOutputWindows(labels.filter((label) => window_plays_baked_output(published.project, label)));
      }
      const sequence = active_sequence(published.project);
      if (!native.outputsRenderNatively() || !sequence) return nativeSync.reset();
      nativeSync.update({
        project: published.project,
        sequence,
        time: published.time,
        isPlaying: published.isPlaying,
        outputQuality: published.outputQuality,
        playbackRate: published.playbackRate,
        preference: native_source_preference(),
        nativeWebmAlphaEnabled: read_native_webm_alpha_output_enabled(),
      });
    };
    update();
    const unsubscribes = [projectStore.subscribe(update), frame.subscribe(update), transport.subscribe(update), native.subscribe(update), bakedFilesStore.subscribe(update)];
    return () => {
      for (const unsubscribe of unsubscribes) unsubscribe();
      nativeSync.reset();
    };
  }, [open, publisher, nativeSync, inputs, frame, transport, native]);

  // What the windows ask.
  useEffect(() => {
    if (typeof BroadcastChannel === "undefined") return undefined;
    const channel = new BroadcastChannel(PROJECTION_CHANNEL);
    channel.onmessage = (event: MessageEvent) => {
      const message: unknown = event.data;
      if (is_ready_message(message)) publisher.answer_ready(inputs());
      else if (is_baked_output_failed_message(message)) report_baked_file_missing(message.path);
      else if (is_performance_message(message)) {
        frame.setOutputPerformance({ fps: message.fps, expectedFps: message.expectedFps, maxVideoPlaybackIssueMs: message.maxVideoPlaybackIssueMs });
      } else if (typeof message === "object" && message !== null) {
        const type = (message as { type?: unknown }).type;
        if (type === "toggle-playback") transport.togglePlayback();
        else if (type === "toggle-loop") transport.toggleLoop();
        else if (type === "close-output") {
          if (!native_runtime_available()) return mark_closed();
          void (async () => {
            try {
              await close_windows();
            } catch (error) {
              console.error("Failed to close projection output from output window:", error);
            }
            mark_closed();
          })();
        }
      }
    };
    return () => channel.close();
  }, [publisher, inputs, frame, transport, close_windows, mark_closed]);

  return useCallback(() => {
    if (frame.getState().outputWindowsOpen) {
      if (!native_runtime_available()) return;
      void run_native_action(
        async () => {
          await close_windows();
          mark_closed();
        },
        WINDOW_ACTION_MS,
        "close projection output",
      );
      return;
    }
    const displays = projection_display_ids(projectStore.getState().project, frame.getState().displays);
    if (displays.length === 0) return;
    publisher.publish_full(inputs());
    void run_native_action(
      async (control) => {
        const opened: string[] = [];
        try {
          for (const [index, displayId] of displays.entries()) {
            if (index > 0) await pause(BETWEEN_WINDOWS_MS);
            // The host answers once the window is made or its making failed, however busy the machine.
            const info = await control
              .awaiting_host(invoke<OutputWindowInfo>("open_projection_output_window", { displayId, deferVisibilityUntilNativePresent: false }))
              .catch((error: unknown) => {
                throw new Error(t("error.outputWindowOpenFailed", displayId, message_of(error)));
              });
            opened.push(info.label);
          }
        } finally {
          // Windows that did open are known, so the output button closes them; the engine starts their renderers.
          if (opened.length > 0) {
            native.setOutputWindowLabels(opened);
            publisher.publish_full(inputs());
            frame.setOutputWindowsOpen(true);
          }
        }
      },
      WINDOW_ACTION_MS * displays.length,
      "toggle projection output",
    );
  }, [frame, native, run_native_action, publisher, inputs, close_windows, mark_closed, t]);
}

