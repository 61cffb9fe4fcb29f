// The editor's side of the output windows: opening and closing them, keeping
// them in step through the projection channel, and answering what they ask.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { projection_display_ids } from "../project/outputs";
import { active_sequence } from "../project/selection";
import { projectStore } from "../project/store";
import { preview_sequence, timeline_view } from "../shell/editor_views";
import { useEditorServices } from "../shell/editor_services";
import { useFrame, useFrameStore } from "../shell/frame_context";
import { invoke, native_runtime_available } from "../shell/host";
import { create_revision_counter, is_performance_message, is_ready_message, PROJECTION_CHANNEL } from "./projection_protocol";
import { create_projection_publisher, hold_last_frame_time, type PublishInputs } from "./projection_publisher";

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
  const { run_native_action, transport } = useEditorServices();
  const labels = useRef<string[]>([]);
  const publisher = useMemo(() => create_projection_publisher(create_revision_counter()), []);

  const inputs = useCallback((): PublishInputs => {
    const state = projectStore.getState();
    const view = timeline_view(state);
    const sequence = preview_sequence(state, view) ?? active_sequence(state.project) ?? null;
    const f = frame.getState();
    const end = sequence ? (sequence.outPoint ?? sequence.duration) : 0;
    const playing = state.isPlaying && !f.isSeeking;
    return {
      project: state.project,
      time: hold_last_frame_time(state.currentTime, playing, f.loop, end, sequence),
      isPlaying: playing,
      isLooping: f.loop,
      playbackRate: f.playbackRate,
      outputQuality: f.outputQuality,
      nativeRenderEnabled: f.useNativeEngine,
    };
  }, [frame]);

  const close_native = async (label: string) => {
    try {
      await invoke("close_native_renderer", { windowLabel: label });
    } catch (error) {
      console.error("Failed to close native renderer:", error);
      frame.setNativeIssue(`Native engine close failed: ${message_of(error)}`);
    }
  };

  const mark_closed = useCallback(() => {
    labels.current = [];
    frame.setOutputWindowsOpen(false);
  }, [frame]);

  // Publishing while windows are open: on every store or frame change.
  const open = useFrame((state) => state.outputWindowsOpen);
  useEffect(() => {
    if (!open) return undefined;
    const update = () => publisher.update(inputs());
    update();
    const unsubscribeStore = projectStore.subscribe(update);
    const unsubscribeFrame = frame.subscribe(update);
    return () => {
      unsubscribeStore();
      unsubscribeFrame();
    };
  }, [open, publisher, inputs, frame]);

  // Native renderers follow the engine switch while windows are open.
  const nativeOn = useFrame((state) => state.useNativeEngine);
  useEffect(() => {
    if (!open || !native_runtime_available()) return undefined;
    let stale = false;
    void (async () => {
      for (const label of [...labels.current]) {
        if (stale) return;
        if (nativeOn) {
          try {
            await invoke("init_native_renderer", { windowLabel: label });
          } catch (error) {
            console.error("Failed to init native renderer:", error);
            frame.setNativeIssue(`Native engine init failed: ${message_of(error)}`);
          }
        } else await close_native(label);
      }
    })();
    return () => {
      stale = true;
    };
  }, [open, nativeOn, frame]);

  // What the windows ask.
  useEffect(() => {
    if (typeof BroadcastChannel === "undefined") return undefined;
    const channel = new BroadcastChannel(PROJECTION_CHANNEL);
    channel.onmessage = (event: MessageEvent) => {
      const message: unknown = event.data;
      if (is_ready_message(message)) publisher.answer_ready(inputs());
      else if (is_performance_message(message)) {
        frame.setOutputPerformance({ fps: message.fps, expectedFps: message.expectedFps, maxVideoPlaybackIssueMs: message.maxVideoPlaybackIssueMs });
      } else if (typeof message === "object" && message !== null) {
        const type = (message as { type?: unknown }).type;
        if (type === "toggle-playback") transport.toggle_playback();
        else if (type === "toggle-loop") transport.toggle_loop();
        else if (type === "close-output") {
          if (!native_runtime_available()) return mark_closed();
          void (async () => {
            if (frame.getState().useNativeEngine) for (const label of labels.current) await close_native(label);
            try {
              await invoke("close_projection_output_windows");
            } catch (error) {
              console.error("Failed to close projection output from output window:", error);
            }
            mark_closed();
          })();
        }
      }
    };
    return () => channel.close();
  }, [publisher, inputs, frame, transport, mark_closed]);

  return useCallback(() => {
    if (frame.getState().outputWindowsOpen) {
      if (!native_runtime_available()) return;
      void run_native_action(
        async () => {
          if (frame.getState().useNativeEngine) for (const label of labels.current) await close_native(label);
          await invoke("close_projection_output_windows");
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
      async () => {
        const opened: string[] = [];
        for (const [index, displayId] of displays.entries()) {
          if (index > 0) await pause(BETWEEN_WINDOWS_MS);
          const info = await invoke<OutputWindowInfo>("open_projection_output_window", { displayId, deferVisibilityUntilNativePresent: false });
          opened.push(info.label);
          labels.current = [...opened];
          if (frame.getState().useNativeEngine) {
            try {
              await invoke("init_native_renderer", { windowLabel: info.label });
            } catch (error) {
              console.error("Failed to init native renderer:", error);
              frame.setNativeIssue(`Native engine init failed: ${message_of(error)}`);
            }
          }
        }
        publisher.publish_full(inputs());
        frame.setOutputWindowsOpen(true);
      },
      WINDOW_ACTION_MS * displays.length,
      "toggle projection output",
    );
  }, [frame, run_native_action, publisher, inputs, mark_closed]);
}

