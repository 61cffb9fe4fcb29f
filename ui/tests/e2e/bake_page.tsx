// A test page for the script-road bake in a real browser: a two-clip project
// on real media, the bake workflow with the outputs list, a recording host that
// answers the bake commands, and a stand-in for the hidden output view that
// runs the frame barrier on pooled video elements and draws the videos into
// a canvas; or, with the view "output", the editor's own hidden output view.
import "../../shell/editor.css";
import { createRoot } from "react-dom/client";
import { useEffect, useRef } from "react";
import { evaluate_active_visual_clips } from "../../project/active_clips";
import { create_output } from "../../project/factories";
import type { Project } from "../../project/model";
import { create_initial_state } from "../../project/state";
import { projectStore } from "../../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../../project/test_fixtures";
import { acquire_pooled_video, media_element_key, release_pooled_video } from "../../engine/video_pool";
import { I18nProvider, useI18n } from "../../i18n/I18nProvider";
import type { PageHost } from "../../host/host";
import { run_bake_frame_barrier } from "../../preview/bake_barrier";
import { BakeWorkflowProvider } from "../../bake/bake_context";
import { bake_frame_key, type BakeViewProps } from "../../bake_rules/bake_slot";
import { BakeSlotViews } from "../../bake/BakeSlotViews";
import { create_bake_workflow } from "../../bake/bake_workflow";
import { test_bake_environment } from "../../bake/test_fixtures";
import { FrameStoreProvider } from "../../shell/frame_context";
import { create_frame_store, create_initial_frame_state } from "../../shell/frame_store";
import { EditorOutputsList } from "../../shell/ProjectionSlots";
import { EditorEngineProvider } from "../../engine/EditorEngineProvider";
import { create_yuv420_converter, yuv420_frame_bytes } from "../../bake/bake_yuv420";
import { render_bake_output_view } from "../../preview/BakeOutputView";

type SlotView = "stand-in" | "output";

interface RecordedFrame {
  directory: string;
  width: number;
  height: number;
  format: string;
  // the centre pixel
  rgb: [number, number, number];
}

// The centre pixel of a frame in the encoder's 4:2:0 layout, back in RGB (BT.709, limited range).
function yuv420_centre_rgb(body: Uint8Array, width: number, height: number): [number, number, number] {
  const x = width >> 1;
  const y = height >> 1;
  const chroma = (width >> 1) * (height >> 1);
  const at = (y >> 1) * (width >> 1) + (x >> 1);
  const luma = 1.164 * (body[y * width + x]! - 16);
  const u = body[width * height + at]! - 128;
  const v = body[width * height + chroma + at]! - 128;
  const level = (value: number) => Math.max(0, Math.min(255, Math.round(value)));
  return [level(luma + 1.793 * v), level(luma - 0.213 * u - 0.533 * v), level(luma + 2.112 * u)];
}

function recording_host(control: { writeDelayMs: number; failStart: string | null }) {
  const frames: RecordedFrame[] = [];
  const calls: string[] = [];
  const running = new Set<string>();
  const sizes = new Map<string, [number, number]>();
  const formats = new Map<string, string>();
  const answers: Record<string, (args: Record<string, unknown>, headers: Record<string, string>, body?: Uint8Array) => unknown> = {
    prepare_output_bake: (args) => {
      const directory = `/bakes/${args.projectId}/${args.outputId}`;
      sizes.set(directory, [args.width as number, args.height as number]);
      return { directory, path: `${directory}/output.mp4` };
    },
    start_output_bake_encoder: (args) => {
      if (control.failStart) throw control.failStart;
      running.add(args.directory as string);
      formats.set(args.directory as string, (args.pixelFormat as string | undefined) ?? "rgba");
      return `${args.directory}/output.mp4`;
    },
    write_output_bake_raw_frame: async (_args, headers, body) => {
      const directory = decodeURIComponent(headers["x-output-bake-directory"]!);
      if (!running.has(directory)) throw "output bake encoder is not running";
      const [width, height] = sizes.get(directory)!;
      const format = formats.get(directory)!;
      const expected = format === "yuv420p" ? yuv420_frame_bytes(width, height) : width * height * 4;
      if (body!.length !== expected) throw `output bake raw frame size mismatch: expected ${expected}, got ${body!.length}`;
      const at = ((height >> 1) * width + (width >> 1)) * 4;
      const rgb: [number, number, number] = format === "yuv420p" ? yuv420_centre_rgb(body!, width, height) : [body![at]!, body![at + 1]!, body![at + 2]!];
      frames.push({ directory, width, height, format, rgb });
      await new Promise((resolve) => setTimeout(resolve, control.writeDelayMs));
      return null;
    },
    finish_output_bake_encoder: (args) => {
      if (!running.delete(args.directory as string)) throw "output bake encoder is not running";
      return `${args.directory}/output.mp4`;
    },
    cancel_output_bake_encoding: (args) => running.delete(args.directory as string),
    append_output_bake_profile_log: (args) => `${args.directory}/output-bake-profile.log`,
    media_path_exists: () => true,
  };
  const host: PageHost = {
    windowLabel: "main",
    async invoke(command, args, options) {
      calls.push(command);
      const answer = answers[command];
      if (!answer) throw `Command ${command} not found`;
      const body = args instanceof Uint8Array ? args : undefined;
      return answer(body ? {} : (args as Record<string, unknown>), options.headers ?? {}, body);
    },
    listen: async () => () => {},
    assetUrl: (path) => path,
    dialog: { open: async () => null, save: async () => null, message: async () => {} },
    window: {
      minimize: async () => {},
      toggleMaximize: async () => {},
      close: async () => {},
      destroy: async () => {},
      startDragging: async () => {},
      onCloseRequested: async () => () => {},
    },
  };
  return { host, frames, calls, running };
}

// Draws the videos active at the slot's time, each over the whole canvas,
// once the barrier says every one shows its frame.
function BarrierView({ slot, currentTime, onFrameRendered }: BakeViewProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const { project, sequence } = slot;
    const active = evaluate_active_visual_clips(sequence, currentTime, project.mediaItems, project.sequences).filter((entry) => entry.clip.type === "video");
    const keys: string[] = [];
    const clips = active.map((entry) => {
      const url = entry.mediaItem && entry.mediaItem.type !== "sequence" ? entry.mediaItem.objectUrl ?? "" : "";
      const key = media_element_key(slot.videoSourceScope, sequence.id, "bake", entry.clip.id, url);
      keys.push(key);
      return { clipId: entry.clip.id, element: acquire_pooled_video(key, url).element, clipTime: entry.clipTime, clipDuration: entry.clip.duration, sourceUrl: url };
    });
    const key = bake_frame_key(slot.videoSourceScope, slot.bakeFrameToken);
    let current = true;
    let ready: string | null = null;
    let rendered: string | null = null;
    const draw = () => {
      const target = canvas.current;
      const context = target?.getContext("2d");
      if (!target || !context || ready !== key || rendered === key) return;
      context.fillStyle = "#000";
      context.fillRect(0, 0, target.width, target.height);
      for (const clip of clips) context.drawImage(clip.element, 0, 0, target.width, target.height);
      rendered = key;
      onFrameRendered(target, key);
    };
    void run_bake_frame_barrier({
      key,
      frameIndex: slot.frameIndex,
      targetTime: slot.bakeFrameToken.targetTime,
      sourceScope: slot.videoSourceScope,
      fps: slot.fps,
      isCurrent: () => current,
      barrierClips: () => clips,
      setReadiness: (readiness) => {
        ready = readiness?.key ?? null;
      },
      requestRedraw: () => requestAnimationFrame(draw),
      renderedKey: () => rendered,
      giveUp: () => onFrameRendered(null, key),
      log: (message, details) => {
        if (message === "bake video frame barrier" && details?.status !== "ready") unreadyVideos.push(details!);
      },
    });
    return () => {
      current = false;
      for (const used of keys) release_pooled_video(used);
    };
  }, [slot, currentTime, onFrameRendered]);
  return <canvas ref={canvas} width={slot.size.width} height={slot.size.height} />;
}

// The stand-in's barrier results short of ready, for a failed bake's message.
const unreadyVideos: Record<string, unknown>[] = [];
const frame = create_frame_store(create_initial_frame_state(false));

function Page({ workflow, view }: { workflow: ReturnType<typeof create_bake_workflow>; view: SlotView }) {
  const { t } = useI18n();
  // The outputs list reads the native engine's state, as in the editor.
  return (
    <EditorEngineProvider store={projectStore}>
      <FrameStoreProvider store={frame}>
        <BakeWorkflowProvider workflow={workflow}>
          <div style={{ display: "flex", flexDirection: "row", height: "100vh", fontFamily: "sans-serif", fontSize: 13 }} className="app-shell">
            <aside style={{ width: 360, padding: 12, boxSizing: "border-box", borderRight: "1px solid #252b35" }}>
              <EditorOutputsList />
            </aside>
            <main style={{ flex: 1, padding: 12 }}>{t("tab.projection")}</main>
          </div>
          <BakeSlotViews renderView={view === "output" ? render_bake_output_view : (props) => <BarrierView {...props} />} />
        </BakeWorkflowProvider>
      </FrameStoreProvider>
    </EditorEngineProvider>
  );
}

export function start(root: HTMLElement, media: { a: string; b: string; outputs: number; writeDelayMs: number; view?: SlotView }) {
  const control = { writeDelayMs: media.writeDelayMs, failStart: null as string | null };
  const recorder = recording_host(control);
  window.__QIRO_HOST__ = recorder.host;
  // clip a plays 0.0-0.6 s from its source frame 15 on, clip b from 0.6 s;
  // the bake covers 0.5-0.7 s: 6 frames at 30 fps
  const main = sequence_with("main", [[video_clip("a", "ma", 0, 0.6), video_clip("b", "mb", 0.6, 1)]], { fps: 30, width: 64, height: 36 });
  let project: Project = { ...project_with([main], [video_item("ma", { objectUrl: media.a }), video_item("mb", { objectUrl: media.b })]), outputs: [] };
  // Every output shows the one surface.
  const transform = project.surfaces[0]!.outputTransform;
  for (let n = 1; n <= media.outputs; n += 1) project = { ...project, outputs: [...project.outputs, { ...create_output(project), id: `out${n}`, name: `Output ${n}`, transform }] };
  project = { ...project, allSurfaceInPoint: 0.5, allSurfaceOutPoint: 0.7 };
  // The panel reads the editor's one store, as it does in the editor.
  const store = projectStore;
  store.setState({ ...create_initial_state(), project });
  let translate = (key: string) => key;
  const workflow = create_bake_workflow({
    store,
    environment: test_bake_environment({ frameConverter: create_yuv420_converter, t: () => translate as never }),
  });
  function Translated() {
    const { t } = useI18n();
    translate = t as never;
    return <Page workflow={workflow} view={media.view ?? "stand-in"} />;
  }
  createRoot(root).render(
    <I18nProvider>
      <Translated />
    </I18nProvider>,
  );
  return {
    control,
    frames: () => recorder.frames,
    running: () => [...recorder.running],
    bakes: () => store.getState().project.outputs.map((output) => output.bake),
    bakeRunning: () => workflow.state.getState().running,
    unreadyVideos: () => unreadyVideos,
  };
}
