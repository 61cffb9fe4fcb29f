// One script-side renderer and the media behind it: a shared video element
// per visible video clip (from the page's pool), kept at its clip's time and
// started together with the view's other layers; image elements; text
// canvases; and the bottom-first layer list the renderer draws. In a bake a
// frame is drawn only once the frame barrier says every video shows it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef } from "react";
import { run_bake_frame_barrier } from "./bake_barrier";
import { bake_frame_key } from "../bake_rules/bake_slot";
import { visible_active_clips, type ActiveVisualClip } from "../project/active_clips";
import type { EdgeBlend, RenderQuality, Sequence } from "../project/model";
import type { BakeToken } from "../project/native_timeline";
import { seek_video_and_wait, wait_for_seek, wait_until_playable } from "../engine/media_waits";
import { mute_video_element, now_ms } from "../engine/playback_clock";
import { usePlaybackStartSync } from "../engine/PlaybackStartSyncProvider";
import { acquire_pooled_video, media_element_key, release_pooled_video } from "../engine/video_pool";
import type { Rect, ViewTransform } from "../project/geometry";
import type { LayerSource } from "./layer_textures";
import { enabled_source_bounds } from "./preview_meshes";
import { create_preview_renderer, type PreviewLayer, type PreviewRendererHandle } from "./preview_renderer";
import { preview_source_candidates } from "./preview_sources";
import type { PreviewStatus } from "./preview_statistics";
import type { ProjectionTarget } from "./projection_target";
import { log_preview_diagnostic } from "./preview_diagnostics";
import { TextLayerCanvas } from "./TextLayerCanvas";
import { correct_playing_drift, forget_drift, new_drift_state, start_at_clock, sync_video_to_clip, video_target_time, type ClipTiming, type DriftState } from "./video_sync";

export interface PreviewLayerRendererProps {
  /** Top first, as evaluated. */
  activeVisualClips: readonly ActiveVisualClip[];
  /** Video clips about to start (at the clip time they start at): loaded and seeked there, not drawn. */
  upcomingVisualClips?: readonly ActiveVisualClip[];
  sequence: Sequence;
  isPlaying: boolean;
  isSeeking?: boolean;
  playbackRate?: number;
  previewQuality: RenderQuality;
  maxRenderFps?: number;
  useSeekingProxy?: boolean;
  isOpaqueBackground?: boolean;
  view: ViewTransform;
  onPreviewStatus?: (status: PreviewStatus) => void;
  /** A finished frame; in a bake with the frame's key (none when it failed). */
  onFrameRendered?: (canvas: HTMLCanvasElement | null, key?: string) => void;
  bakeFrameToken?: BakeToken | null;
  videoSourceScope?: string;
  projectionOutputTargets?: readonly ProjectionTarget[];
  projectionOutputSourceBounds?: Rect | null;
  projectionOutputTextureBounds?: Rect | null;
  projectionOutputBlendBounds?: Rect | null;
  projectionOutputBlend?: EdgeBlend | null;
}

interface PoolEntry {
  clipId: string;
  url: string;
  element: HTMLVideoElement;
  drift: DriftState;
  cleanup: () => void;
}

interface WantedVideo {
  poolKey: string;
  clipId: string;
  url: string;
  upcoming: boolean;
}

const timing_of = (active: ActiveVisualClip): ClipTiming => ({ clipTime: active.clipTime, clipDuration: active.clip.duration });

export function targets_key(targets: readonly ProjectionTarget[] | undefined): string {
  return targets ? targets.map((target) => target.id).sort().join("|") : "preview";
}

export function PreviewLayerRenderer(props: PreviewLayerRendererProps) {
  const {
    activeVisualClips,
    sequence,
    isPlaying,
    isSeeking = false,
    playbackRate = 1,
    previewQuality,
    useSeekingProxy = false,
    videoSourceScope = "preview",
    projectionOutputTargets: targets,
    projectionOutputSourceBounds: sourceBounds,
  } = props;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const rendererRef = useRef<PreviewRendererHandle | null>(null);
  const [, refresh] = useReducer((n: number) => n + 1, 0);
  const sources = useRef(new Map<string, LayerSource>());
  const pool = useRef(new Map<string, PoolEntry>());
  const failed = useRef(new Map<string, Set<string>>());
  const ended = useRef(new Set<string>());
  const pendingSeeks = useRef(new Map<string, number>());
  const prepared = useRef<{ generation: number; videos: HTMLVideoElement[] } | null>(null);
  const syncGeneration = useRef(0);
  const group = usePlaybackStartSync();
  const targetKey = targets_key(targets);

  const bounds = sourceBounds ?? (targets ? enabled_source_bounds(targets) : null) ?? undefined;
  const visible = useMemo(() => visible_active_clips(activeVisualClips, sequence, bounds), [activeVisualClips, sequence, bounds]);
  const byClip = new Map(visible.map((active) => [active.clip.id, active]));
  const upcomingClips = props.upcomingVisualClips;
  const upcoming = useMemo(
    () => (upcomingClips && upcomingClips.length > 0 ? visible_active_clips(upcomingClips, sequence, bounds) : []).filter((next) => next.clip.type === "video" && next.mediaItem),
    [upcomingClips, sequence, bounds],
  );
  const waitingByClip = new Map(upcoming.filter((next) => !byClip.has(next.clip.id)).map((next) => [next.clip.id, next]));

  // An ended clip comes back once the playhead is clearly before its end, or playback runs.
  for (const clipId of [...ended.current]) {
    const active = byClip.get(clipId);
    if (active && (active.clipTime < active.clip.duration - 0.1 || isPlaying)) ended.current.delete(clipId);
  }

  const first_usable = (clipId: string, candidates: readonly string[]) => candidates.find((url) => !failed.current.get(clipId)?.has(url)) ?? candidates[0];
  const wanted: WantedVideo[] = [];
  for (const active of [...visible, ...waitingByClip.values()]) {
    if (active.clip.type !== "video" || !active.mediaItem || ended.current.has(active.clip.id)) continue;
    const url = first_usable(active.clip.id, preview_source_candidates(active.mediaItem, previewQuality, isSeeking, useSeekingProxy));
    if (!url) continue;
    const clipId = active.clip.id;
    wanted.push({ poolKey: media_element_key(videoSourceScope, sequence.id, targetKey, clipId, url), clipId, url, upcoming: !byClip.has(clipId) });
  }
  const wantedKey = wanted.map((video) => video.poolKey).join("\n");

  const latest = useRef({ props, visible, byClip, waitingByClip });
  latest.current = { props, visible, byClip, waitingByClip };

  const draw = useCallback(() => rendererRef.current?.triggerDraw(), []);
  const mark_failed = useCallback((clipId: string, url: string) => {
    const set = failed.current.get(clipId) ?? new Set<string>();
    set.add(url);
    failed.current.set(clipId, set);
    refresh();
  }, []);
  const clear_failed = useCallback((clipId: string, url: string) => {
    if (failed.current.get(clipId)?.delete(url)) refresh();
  }, []);

  const sync_exact = useCallback((clipId: string, video: HTMLVideoElement) => {
    const active = latest.current.byClip.get(clipId);
    if (active) sync_video_to_clip(video, timing_of(active), true, pendingSeeks.current, clipId);
  }, []);

  // Pool entries follow the wanted set.
  useEffect(() => {
    const keep = new Set(wanted.map((video) => video.poolKey));
    for (const [key, entry] of pool.current) {
      if (keep.has(key)) continue;
      entry.cleanup();
      pool.current.delete(key);
    }
    let added = false;
    for (const { poolKey, clipId, url } of wanted) {
      if (pool.current.has(poolKey)) continue;
      const element = acquire_pooled_video(poolKey, url).element;
      element.playbackRate = latest.current.props.playbackRate ?? 1;
      const steady = () => {
        const { isPlaying: playing, isSeeking: seeking = false } = latest.current.props;
        return playing && !seeking;
      };
      const listeners: Record<string, () => void> = {
        loadedmetadata: () => {
          clear_failed(clipId, url);
          if (!steady() && !baking.current) sync_exact(clipId, element);
        },
        loadeddata: () => {
          if (!steady() && !baking.current) sync_exact(clipId, element);
        },
        canplay: () => {
          const active = latest.current.byClip.get(clipId);
          if (steady() && active && element.paused && !element.ended) {
            element.currentTime = video_target_time(element, timing_of(active));
            element.play().catch(() => element.pause());
          }
        },
        error: () => mark_failed(clipId, url),
        ended: () => {
          ended.current.add(clipId);
          refresh();
        },
        seeked: () => {
          const pending = pendingSeeks.current.get(clipId);
          pendingSeeks.current.delete(clipId);
          if (pending !== undefined && Math.abs(pending - element.currentTime) > 0.001) element.currentTime = pending;
          if (ended.current.delete(clipId)) refresh();
        },
      };
      for (const [name, listener] of Object.entries(listeners)) {
        const drawing = () => {
          listener();
          draw();
        };
        listeners[name] = drawing;
        element.addEventListener(name, drawing);
      }
      sources.current.set(clipId, element);
      pool.current.set(poolKey, {
        clipId,
        url,
        element,
        drift: new_drift_state(),
        cleanup: () => {
          for (const [name, listener] of Object.entries(listeners)) element.removeEventListener(name, listener);
          if (sources.current.get(clipId) === element) sources.current.delete(clipId);
          release_pooled_video(poolKey);
        },
      });
      added = true;
    }
    if (!added) return undefined;
    // One more pass so that every effect below sees the new elements.
    const timer = setTimeout(refresh, 0);
    return () => clearTimeout(timer);
  }, [wantedKey]);

  useEffect(
    () => () => {
      for (const entry of pool.current.values()) entry.cleanup();
      pool.current.clear();
    },
    [],
  );

  // The elements of the clips shown now; those of clips about to start only wait.
  const videos = () => [...pool.current.values()].filter((entry) => latest.current.byClip.has(entry.clipId));
  const waiting = () => [...pool.current.values()].filter((entry) => latest.current.waitingByClip.has(entry.clipId));

  // In a bake: the frame barrier for every new frame key. The renderer draws
  // the frame once the barrier has made it ready, and delivers each key once.
  const bakeKey = props.bakeFrameToken && props.onFrameRendered ? bake_frame_key(videoSourceScope, props.bakeFrameToken) : null;
  const baking = useRef(false);
  baking.current = bakeKey !== null;
  const readyKey = useRef<string | null>(null);
  const renderedKey = useRef<string | null>(null);
  const delivered = useRef(new Set<string>());
  useEffect(() => {
    const token = latest.current.props.bakeFrameToken;
    if (bakeKey === null || !token) return undefined;
    let current = true;
    void run_bake_frame_barrier({
      key: bakeKey,
      frameIndex: token.frameIndex,
      targetTime: token.targetTime,
      sourceScope: videoSourceScope,
      fps: latest.current.props.sequence.fps,
      isCurrent: () => current,
      barrierClips: () =>
        latest.current.visible
          .filter((active) => active.clip.type === "video")
          .map((active) => {
            const entry = videos().find((candidate) => candidate.clipId === active.clip.id);
            return { clipId: active.clip.id, element: entry?.element ?? null, clipTime: active.clipTime, clipDuration: active.clip.duration, sourceUrl: entry?.url ?? "" };
          }),
      setReadiness: (readiness) => {
        readyKey.current = readiness?.key ?? null;
      },
      requestRedraw: draw,
      renderedKey: () => renderedKey.current,
      giveUp: () => {
        if (!current || delivered.current.has(bakeKey)) return;
        delivered.current.add(bakeKey);
        latest.current.props.onFrameRendered?.(null, bakeKey);
      },
      log: log_preview_diagnostic,
    });
    return () => {
      current = false;
    };
  }, [bakeKey]);

  // Keeping in step, on every evaluation; in a bake the barrier does it.
  useEffect(() => {
    if (baking.current) return;
    if (!isPlaying || isSeeking) {
      for (const { clipId, element, drift } of videos()) {
        forget_drift(drift);
        const active = byClip.get(clipId);
        if (active) sync_video_to_clip(element, timing_of(active), isSeeking, pendingSeeks.current, clipId);
      }
      if (isSeeking) return;
      const generation = ++syncGeneration.current;
      void Promise.all(
        videos().map(({ clipId, element }) => {
          const active = byClip.get(clipId);
          return active ? seek_video_and_wait(element, active.clipTime, active.clip.duration) : Promise.resolve(true);
        }),
      ).then(() => {
        if (generation === syncGeneration.current) draw();
      });
      return;
    }
    syncGeneration.current += 1;
    const now = now_ms();
    for (const { clipId, element, drift } of videos()) {
      const active = byClip.get(clipId);
      if (!active || element.readyState < HTMLMediaElement.HAVE_METADATA) continue;
      if (element.paused && !element.ended) {
        start_at_clock(element, timing_of(active), drift, now, playbackRate);
        element.play().catch(() => element.pause());
      } else {
        correct_playing_drift(element, timing_of(active), drift, now, playbackRate);
      }
    }
    for (const { clipId, element } of waiting()) {
      const next = waitingByClip.get(clipId);
      if (next) sync_video_to_clip(element, timing_of(next), true, pendingSeeks.current, clipId);
    }
  });

  useEffect(() => {
    for (const { element } of videos()) element.playbackRate = playbackRate;
  }, [playbackRate, wantedKey]);

  // Starting together: with the view's group, or on its own without one.
  const videoUrls = wanted.filter((video) => !video.upcoming).map((video) => video.url).join("\n");
  const participant = useMemo(
    () => ({
      async preparePlaybackStart(generation: number) {
        const { isSeeking: seeking = false } = latest.current.props;
        const list = videos();
        for (const { element } of list) mute_video_element(element);
        for (const { clipId, element } of list) if (element.paused || seeking) sync_exact(clipId, element);
        await Promise.all(list.map(({ element }) => wait_for_seek(element).then(() => wait_until_playable(element))));
        const { isPlaying: playing, isSeeking: stillSeeking = false } = latest.current.props;
        if (!playing || stillSeeking) return;
        prepared.current = { generation, videos: list.map((entry) => entry.element).filter((element) => element.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA) };
      },
      startPreparedPlayback(generation: number) {
        const ready = prepared.current;
        if (!ready || ready.generation !== generation) return;
        for (const element of ready.videos) element.play().catch(() => element.pause());
      },
      pausePlayback() {
        prepared.current = null;
        if (baking.current) return;
        for (const { clipId, element, drift } of videos()) {
          element.pause();
          forget_drift(drift);
          sync_exact(clipId, element);
        }
      },
    }),
    [],
  );
  const participantKey = `${sequence.id}:${targetKey}`;
  useEffect(() => group?.registerParticipant(participantKey, participant), [group, participantKey, participant]);
  const firstUrls = useRef(true);
  useEffect(() => {
    if (firstUrls.current) {
      firstUrls.current = false;
      return;
    }
    if (group && isPlaying && !isSeeking) group.restartPlayback();
  }, [group, videoUrls]);
  useEffect(() => {
    if (group) return;
    for (const { element } of videos()) mute_video_element(element);
    if (!isPlaying || isSeeking) {
      participant.pausePlayback();
      return;
    }
    const generation = Date.now();
    void participant.preparePlaybackStart(generation).then(() => participant.startPreparedPlayback(generation));
  }, [group, isPlaying, isSeeking, videoUrls]);

  // The renderer, with getters that read the latest inputs.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return undefined;
    const now = () => latest.current.props;
    const bake_key = () => {
      const { bakeFrameToken, onFrameRendered } = now();
      return bakeFrameToken && onFrameRendered ? bake_frame_key(now().videoSourceScope ?? "preview", bakeFrameToken) : null;
    };
    const handle = create_preview_renderer(canvas, {
      layers: (): PreviewLayer[] =>
        [...latest.current.visible].reverse().map((active) => ({
          activeVisualClip: active,
          source: active.clip.type === "particle" ? null : (sources.current.get(active.clip.id) ?? null),
        })),
      isPlaying: () => now().isPlaying,
      isSeeking: () => now().isSeeking ?? false,
      quality: () => now().previewQuality,
      isOpaqueBackground: () => now().isOpaqueBackground ?? false,
      targets: () => now().projectionOutputTargets,
      sourceBounds: () => now().projectionOutputSourceBounds,
      textureBounds: () => now().projectionOutputTextureBounds,
      blendBounds: () => now().projectionOutputBlendBounds,
      outputBlend: () => now().projectionOutputBlend,
      sequence: () => now().sequence,
      view: () => now().view,
      maxRenderFps: () => now().maxRenderFps,
      onStatus: (status) => latest.current.props.onPreviewStatus?.(status),
      isBake: () => bake_key() !== null,
      bakeFrameReady: () => {
        const key = bake_key();
        return key === null || readyKey.current === key;
      },
      frameRenderedCallback: () => {
        const { onFrameRendered } = now();
        if (!onFrameRendered) return null;
        const key = bake_key();
        if (key === null) return (frame) => onFrameRendered(frame);
        if (delivered.current.has(key)) return null;
        return (frame) => {
          delivered.current.add(key);
          renderedKey.current = key;
          onFrameRendered(frame, key);
        };
      },
    });
    rendererRef.current = handle;
    return () => {
      handle?.destroy();
      rendererRef.current = null;
    };
  }, [videoSourceScope]);

  // Every input change asks for a frame.
  useEffect(() => draw());

  const on_text_ready = useMemo(() => new Map<string, (canvas: HTMLCanvasElement | null) => void>(), []);
  const text_ready = (clipId: string) => {
    let callback = on_text_ready.get(clipId);
    if (!callback) {
      callback = (canvas) => {
        if (canvas) sources.current.set(clipId, canvas);
        else if (sources.current.get(clipId)?.tagName === "CANVAS") sources.current.delete(clipId);
        draw();
      };
      on_text_ready.set(clipId, callback);
    }
    return callback;
  };

  return (
    <>
      <canvas ref={canvasRef} className="preview-webgl" aria-hidden="true" />
      {visible.map((active) => {
        const clipId = active.clip.id;
        if (active.clip.type === "text") return <TextLayerCanvas key={clipId} activeVisualClip={active} onReady={text_ready(clipId)} />;
        if (active.clip.type !== "image" || !active.mediaItem) return null;
        const url = first_usable(clipId, preview_source_candidates(active.mediaItem, previewQuality, isSeeking, useSeekingProxy));
        if (!url) return null;
        return (
          <img
            key={clipId}
            className="preview-texture-source"
            src={url}
            alt=""
            crossOrigin="anonymous"
            draggable={false}
            ref={(image) => {
              if (image) sources.current.set(clipId, image);
              else if (sources.current.get(clipId)?.tagName === "IMG") sources.current.delete(clipId);
            }}
            onLoad={() => {
              clear_failed(clipId, url);
              draw();
            }}
            onError={() => mark_failed(clipId, url)}
          />
        );
      })}
    </>
  );
}
