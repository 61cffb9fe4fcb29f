// A page with the timeline and the inspector on a seeded project, for the
// browser tests and the drag benchmark, with the media library, the editor's
// drop handling and the engine's transport around them. Query: clips (count), lang, video (a
// video URL for the media items), quality (of the preview state, default 240p).
import { Profiler, StrictMode, useMemo } from "react";
import { createRoot } from "react-dom/client";
import { EditorInspector } from "../../../inspector/EditorInspector";
import { rect_to_quad, sequence_base_quad } from "../../../project/geometry";
import { create_default_sequence, create_output, create_surface, create_video_layer } from "../../../project/factories";
import type { FileMediaItem, Project, RenderQuality, VideoLayer, VisualClip } from "../../../project/model";
import { build_native_timeline_state } from "../../../project/native_timeline";
import { create_particle_clip } from "../../../project/particles";
import { projectStore } from "../../../project/store";
import { create_text_clip } from "../../../project/text_clips";
import { useProjectStore } from "../../../project/use_project_store";
import { EditorEngineProvider, useEditorTransport, useMergedCacheRanges, useNativeEngineState } from "../../../engine/EditorEngineProvider";
import { editor_timeline_sequence } from "../../../project/play_range";
import { install_media_drop_handling } from "../../../media/drop_handling";
import { mediaJobsStore } from "../../../media/media_jobs";
import { MediaLibrary } from "../../../media/MediaLibrary";
import { I18nProvider } from "../../../i18n/I18nProvider";
import { EditorTimeline } from "../../../timeline/EditorTimeline";
import { timelineViewStore } from "../../../timeline/view_store";
import "../../../shell/styles.css";

const query = new URLSearchParams(location.search);
const CLIPS = Number(query.get("clips") ?? 200);
const VIDEO_URL = query.get("video") ?? "";
const QUALITY = (query.get("quality") ?? "240p") as RenderQuality;
localStorage.setItem("qiro.locale", query.get("lang") === "ko" ? "ko" : "en");
localStorage.setItem("qiro.locale.preference", "1");

function media(id: string, type: FileMediaItem["type"], name: string, duration?: number): FileMediaItem {
  const item: FileMediaItem = {
    id, type, name, path: `/media/${name}`, width: 1920, height: 1080, fps: 30,
    hasVideo: type !== "audio", hasAudio: type !== "image", nativeOptimizedKind: "none",
    objectUrl: type === "video" ? VIDEO_URL : "", missing: false, nativeOptimizedStatus: "none",
    proxyStatus: "none", alphaProxyStatus: "none", editorProxyStatus: "none", editorAlphaProxyStatus: "none",
  };
  if (duration !== undefined) item.duration = duration;
  return item;
}

/** 4 to 20 layers of clips 4 s long with 1 s gaps; a text and a particle clip lead the last two layers. */
function seeded_project(count: number): Project {
  const sequence = { ...create_default_sequence(), id: "show", name: "Show" };
  const layerCount = Math.max(4, Math.min(20, Math.ceil(count / 25)));
  const perLayer = Math.ceil(count / layerCount);
  const videos = ["clip-a", "clip-b", "clip-c", "clip-d"];
  const layers: VideoLayer[] = [];
  let made = 0;
  for (let l = 0; l < layerCount; l += 1) {
    const layer = { ...create_video_layer(sequence), id: `layer-${l}`, name: `Layer ${l + 1}` };
    const clips: VisualClip[] = [];
    for (let c = 0; c < perLayer && made < count; c += 1, made += 1) {
      const start = c * 5 + (l % 2) * 2;
      if (l === layerCount - 2 && c === 0) {
        clips.push({ ...create_text_clip(sequence, start, "Title"), id: `text-${l}`, duration: 4 });
        continue;
      }
      if (l === layerCount - 1 && c === 0) {
        clips.push({ ...create_particle_clip(sequence, "spark", start), id: `particle-${l}`, duration: 4, seed: 7 });
        continue;
      }
      const mediaItemId = videos[(l + c) % videos.length]!;
      clips.push({
        id: `clip-${l}-${c}`, type: "video", name: `${mediaItemId} ${l + 1}.${c + 1}`, start, duration: 4, sourceIn: 2, selected: false,
        transform: rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), opacity: 1, mediaItemId, volume: 1, muted: false,
        fadeIn: 0, fadeOut: 0,
      });
    }
    layers.push({ ...layer, clips });
  }
  const show = { ...sequence, transform: sequence_base_quad(sequence), videoLayers: layers };
  const mediaItems = [
    ...videos.map((id) => media(id, "video", `${id}.mp4`, 30)),
    media("still", "image", "still.png"),
    media("song", "audio", "song.mp3", 60),
  ];
  const base: Project = { id: "harness", name: "Harness", mediaItems, sequences: [show], surfaces: [], outputs: [], activeSequenceId: show.id };
  const surface = { ...create_surface(base, undefined, show.id), id: "surface-main", name: "Main" };
  const output = { ...create_output(base), id: "output-1", name: "Output 1" };
  return { ...base, surfaces: [surface], outputs: [output] };
}

projectStore.loadProject(seeded_project(CLIPS));
projectStore.setSurfaceSelection("surface-main");

const measured = { previewUpdates: [] as number[], commits: [] as number[] };

// What the preview is told after each change: the clips active at the playhead.
// Text clips are drawn at the render size, so the tests use the smallest.
function preview_state() {
  const state = projectStore.getState();
  const sequence = editor_timeline_sequence(state, timelineViewStore.getState().overrides);
  return sequence ? build_native_timeline_state(state.project, sequence, state.currentTime, false, { preference: "hap", quality: QUALITY }) : null;
}

projectStore.subscribe(() => {
  const start = performance.now();
  preview_state();
  measured.previewUpdates.push(performance.now() - start);
});

install_media_drop_handling({ store: projectStore });

const engine: { transport: ReturnType<typeof useEditorTransport> | null } = { transport: null };
Object.assign(window, { __harness: { store: projectStore, view: timelineViewStore, mediaJobs: mediaJobsStore, engine, measured, preview_state } });

// The timeline as the editor feeds it from the engine: decoded ranges and the scrubbing flag.
function EngineTimeline() {
  const transport = useEditorTransport();
  const cacheRanges = useMergedCacheRanges();
  const { enabled } = useNativeEngineState();
  engine.transport = transport;
  return <EditorTimeline cacheRanges={cacheRanges} nativeEngineOn={enabled} setSeeking={transport.setScrubbing} />;
}

function PreviewState() {
  const project = useProjectStore((state) => state.project);
  const time = useProjectStore((state) => state.currentTime);
  const clips = useMemo(() => preview_state()?.clips ?? [], [project, time]);
  return (
    <section className="harness-preview" aria-label="Preview state">
      <h2>{`Preview at ${time}s`}</h2>
      <ul>
        {clips.map((clip) => (
          <li key={clip.id} data-clip-id={clip.id.split(":").pop()} data-opacity={clip.opacity}>
            {`${clip.id.split(":").pop()} · ${Math.round(clip.opacity * 100)}%`}
          </li>
        ))}
      </ul>
    </section>
  );
}

const style = document.createElement("style");
style.textContent = `
  html, body, #root { margin: 0; height: 100%; background: #12151b; overflow: hidden; }
  .harness { display: grid; height: 100vh; grid-template-columns: 200px 1fr 300px; grid-template-rows: 1fr 330px; }
  .harness-media { grid-row: 1; grid-column: 1; min-height: 0; overflow: auto; border-right: 1px solid #262b36; }
  .harness-preview { grid-row: 1; grid-column: 2; padding: 10px; color: #9aa3b5; font-size: 11px; overflow: auto; }
  .harness-preview h2 { margin: 0 0 6px; font-size: 12px; color: #d9dde7; }
  .harness-preview ul { margin: 0; padding-left: 16px; columns: 2; }
  .harness-inspector { grid-row: 1; grid-column: 3; min-height: 0; border-left: 1px solid #262b36; }
  .harness-timeline { grid-row: 2; grid-column: 1 / 4; min-height: 0; border-top: 1px solid #262b36; }
`;
document.head.append(style);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <EditorEngineProvider store={projectStore}>
        <Profiler id="editor" onRender={(_id, _phase, actualDuration) => measured.commits.push(actualDuration)}>
          <div className="harness">
            <div className="harness-media media-panel">
              <MediaLibrary />
            </div>
            <PreviewState />
            <div className="harness-inspector">
              <EditorInspector />
            </div>
            <div className="harness-timeline">
              <EngineTimeline />
            </div>
          </div>
        </Profiler>
      </EditorEngineProvider>
    </I18nProvider>
  </StrictMode>,
);
