// A page with the editor's preview stage on a seeded project, for the stage's
// browser tests and its corner-drag benchmark: surfaces in a grid over two
// outputs, one sequence of clips behind them, the store, the frame and the
// engine's transport as the editor has them.
import { StrictMode, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { EditorEngineProvider } from "../../engine/EditorEngineProvider";
import { rect_to_quad, sequence_base_quad } from "../../project/geometry";
import { EditorPreviewStage } from "../../shell/EditorPreviewStage";
import { InputViewPane } from "../../shell/SurfacePanes";
import { create_default_sequence, create_output, create_surface, create_video_layer } from "../../project/factories";
import type { FileMediaItem, Project, Surface, VideoLayer, VisualClip } from "../../project/model";
import { projectStore } from "../../project/store";
import { useProjectStore } from "../../project/use_project_store";
import { FrameStoreProvider } from "../../shell/frame_context";
import { create_frame_store, create_initial_frame_state } from "../../shell/frame_store";
import { I18nProvider } from "../../i18n/I18nProvider";
import "../../shell/styles.css";

export interface StagePageOptions {
  surfaces?: number;
  clips?: number;
  lang?: "en" | "ko";
  /** The surface editor's Input View of s0 beside the world stage. */
  inputView?: boolean;
}

const ASPECT = 16 / 9;

/** A still drawn on the page: the renderer has every layer ready, so it rests between edits as it does in a show. */
function still_url(hue: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = 320;
  canvas.height = 180;
  const context = canvas.getContext("2d")!;
  const fill = context.createLinearGradient(0, 0, 320, 180);
  fill.addColorStop(0, `hsl(${hue}, 60%, 45%)`);
  fill.addColorStop(1, `hsl(${hue + 60}, 60%, 25%)`);
  context.fillStyle = fill;
  context.fillRect(0, 0, 320, 180);
  return canvas.toDataURL("image/png");
}

function media(id: string, hue: number): FileMediaItem {
  return {
    id, type: "image", name: `${id}.png`, path: `/media/${id}.png`, width: 1920, height: 1080,
    hasVideo: true, hasAudio: false, nativeOptimizedKind: "none", objectUrl: still_url(hue), missing: false, nativeOptimizedStatus: "none",
    proxyStatus: "none", alphaProxyStatus: "none", editorProxyStatus: "none", editorAlphaProxyStatus: "none",
  };
}

/** Surfaces inset in the cells of a near-square grid over the first output; ids s0, s1, ... */
export function grid_surfaces(count: number, sequenceId: string): Surface[] {
  const columns = Math.ceil(Math.sqrt(count));
  const rows = Math.ceil(count / columns);
  const w = ASPECT / columns;
  const h = 1 / rows;
  return Array.from({ length: count }, (_, i) => {
    const column = i % columns;
    const row = Math.floor(i / columns);
    const cell = { x: column * w, y: row * h, width: w, height: h };
    const inset = { x: cell.x + w * 0.1, y: cell.y + h * 0.1, width: w * 0.8, height: h * 0.8 };
    return {
      ...create_surface({ surfaces: [] }, inset, sequenceId),
      id: `s${i}`,
      name: `Surface ${i + 1}`,
      sourceUv: rect_to_quad({ x: column / columns, y: row / rows, width: 1 / columns, height: 1 / rows }),
    };
  });
}

function seeded_project(surfaceCount: number, clipCount: number): Project {
  const sequence = { ...create_default_sequence(), id: "show", name: "Show" };
  const layerCount = Math.max(1, Math.min(20, Math.ceil(clipCount / 100)));
  const perLayer = Math.ceil(clipCount / layerCount);
  const layers: VideoLayer[] = [];
  let made = 0;
  for (let l = 0; l < layerCount; l += 1) {
    const clips: VisualClip[] = [];
    for (let c = 0; c < perLayer && made < clipCount; c += 1, made += 1) {
      clips.push({
        id: `clip-${l}-${c}`, type: "image", name: `Clip ${l + 1}.${c + 1}`, start: c * 5, duration: 4, sourceIn: 0, selected: false,
        transform: rect_to_quad({ x: 0, y: 0, width: ASPECT, height: 1 }), opacity: 1, mediaItemId: `m${l % 4}`,
      });
    }
    layers.push({ ...create_video_layer(sequence), id: `layer-${l}`, name: `Layer ${l + 1}`, clips });
  }
  const show = { ...sequence, transform: sequence_base_quad(sequence), videoLayers: layers };
  const base: Project = { id: "stage", name: "Stage", mediaItems: [0, 1, 2, 3].map((i) => media(`m${i}`, i * 70)), sequences: [show], surfaces: [], outputs: [], activeSequenceId: show.id };
  const first = { ...create_output(base), id: "o1", name: "Output 1", transform: rect_to_quad({ x: 0, y: 0, width: ASPECT, height: 1 }) };
  const second = { ...create_output({ outputs: [first] }), id: "o2", name: "Output 2", transform: rect_to_quad({ x: ASPECT + 0.2, y: 0, width: ASPECT, height: 1 }) };
  return { ...base, surfaces: grid_surfaces(surfaceCount, show.id), outputs: [first, second] };
}

/** Times of the page's work, for the benchmark: each pointer move, each commit, each animation-frame callback. */
const measured = { moves: [] as number[], commits: [] as number[], frames: [] as { frame: number; start: number; end: number }[] };

/** Rendered after the stage in the same tree: its layout effect marks the end of each commit of a project change. */
function CommitProbe() {
  const project = useProjectStore((state) => state.project);
  useLayoutEffect(() => {
    measured.commits.push(performance.now());
  }, [project]);
  return null;
}

// The renderer draws in animation frames: each callback is timed with the frame it ran in.
const request_frame = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) =>
  request_frame((frame) => {
    const start = performance.now();
    try {
      callback(frame);
    } finally {
      measured.frames.push({ frame, start, end: performance.now() });
    }
  });
// A move's work starts when its dispatch does (not when the input was queued behind a frame).
window.addEventListener("pointermove", () => measured.moves.push(performance.now()), { capture: true });

export const store = projectStore;
export const frame = create_frame_store(create_initial_frame_state(false));
export { measured };

export function mount(options: StagePageOptions = {}) {
  localStorage.setItem("qiro.locale", options.lang === "ko" ? "ko" : "en");
  localStorage.setItem("qiro.locale.preference", "1");
  projectStore.loadProject(seeded_project(options.surfaces ?? 3, options.clips ?? 20));
  projectStore.setSurfaceSelection("s0");
  const style = document.createElement("style");
  style.textContent = `html, body, #root { margin: 0; height: 100%; overflow: hidden; }
    .stage-split { display: grid; grid-template-columns: 420px 1fr; width: 100vw; height: 100vh; }
    .stage-side { padding: 10px; border-right: 1px solid #2a3039; }
    .stage-host { position: relative; width: 100%; height: 100vh; }`;
  document.head.append(style);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <I18nProvider>
        <FrameStoreProvider store={frame}>
          <EditorEngineProvider store={projectStore}>
            <div className={options.inputView ? "stage-split" : undefined}>
              {options.inputView && (
                <div className="stage-side">
                  <InputViewPane surfaceId="s0" />
                </div>
              )}
              <div className="stage-host">
                <EditorPreviewStage />
              </div>
            </div>
            <CommitProbe />
          </EditorEngineProvider>
        </FrameStoreProvider>
      </I18nProvider>
    </StrictMode>,
  );
}
