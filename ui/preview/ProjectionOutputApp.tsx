// The page of a projection output window: it shows what the editor publishes
// on the projection channel (or left in storage), forwards Space, R and
// Escape to the editor, and reports its playback performance.
import { useEffect, useMemo, useRef, useState } from "react";
import { project_file_host } from "../host/project_host";
import { hydrate_projection_snapshot, revoke_media_object_urls } from "../project/project_file";
import { active_sequence } from "../project/selection";
import { webm_alpha_native_fallback } from "../engine/native_eligibility";
import { create_playback_clock, type PlaybackClock, type PlaybackClockHolder } from "../engine/playback_clock";
import { invoke, native_runtime_available } from "../host/host";
import { route_display_id } from "../host/routes";
import { hide_startup_splash } from "../host/splash";
import { log_startup_diagnostic, log_startup_diagnostic_once } from "../host/startup_diagnostics";
import { STORAGE_KEYS, read_native_webm_alpha_output_enabled, read_projection_output_snapshot } from "../host/storage";
import { broadcast_projection_message, PROJECTION_CHANNEL } from "./projection_protocol";
import { create_projection_receiver, type ProjectionOutputState } from "./projection_receiver";
import { ProjectionOutputView } from "./ProjectionOutputView";
import { native_performance_report } from "./native_performance";
import { create_performance_reporter } from "./performance_reports";
import { lead_clock, presentation_lead_s } from "./presentation_lead";
import "./preview.css";

const READY_DELAYS_MS = [0, 100, 500];
const NATIVE_DIAGNOSTICS_MS = 250;
const KEY_REQUESTS: Record<string, "toggle-playback" | "toggle-loop" | "close-output"> = { " ": "toggle-playback", r: "toggle-loop", R: "toggle-loop", Escape: "close-output" };

// The editor keeps the engine out of a window that plays its bake; told of a
// failed one, it lets the engine draw the live picture there again.
const report_baked_output_failed = (path: string) => broadcast_projection_message({ type: "baked-output-failed", path });

export function ProjectionOutputApp() {
  log_startup_diagnostic_once("ProjectionOutputApp render entered");
  const displayId = useMemo(() => route_display_id(), []);
  const [state, setState] = useState<ProjectionOutputState | null>(null);
  // The ref is the clock holder, one for the page's life: the view reads its
  // clock anew on every frame, so a clock from the editor reaches it without
  // a render.
  const clock = useRef<PlaybackClock>(create_playback_clock(0, false));
  // The view draws by the editor's clock moved ahead by the time its picture takes to reach the screen.
  const lead = useRef(0);
  const shownClock = useMemo<PlaybackClockHolder>(
    () => ({
      get current() {
        return lead_clock(clock.current, lead.current);
      },
    }),
    [],
  );
  const report_performance = useMemo(() => create_performance_reporter((figures) => broadcast_projection_message({ type: "performance", ...figures })), []);

  useEffect(() => {
    log_startup_diagnostic("ProjectionOutputApp mounted");
    const cancelSplash = hide_startup_splash();
    const root = document.getElementById("root");
    const styled = [document.documentElement, document.body, root].filter((element): element is HTMLElement => element !== null);
    const backgrounds = styled.map((element) => element.style.background);
    for (const element of styled) element.style.background = "transparent";

    const receiver = create_projection_receiver({
      hydrate: (message) => hydrate_projection_snapshot(message, project_file_host()),
      release: (project) => revoke_media_object_urls(project.mediaItems),
      onState: setState,
      onClock: (next) => {
        clock.current = next;
      },
    });
    void receiver.apply_stored(read_projection_output_snapshot());

    const channel = typeof BroadcastChannel === "undefined" ? null : new BroadcastChannel(PROJECTION_CHANNEL);
    if (channel) channel.onmessage = (event: MessageEvent) => void receiver.receive(event.data);
    const onStorage = (event: StorageEvent) => {
      if (event.key !== STORAGE_KEYS.projectionOutputSnapshot || event.newValue === null) return;
      try {
        void receiver.apply_stored(JSON.parse(event.newValue) as unknown);
      } catch {
        // Not a snapshot: ignored like any invalid message.
      }
    };
    window.addEventListener("storage", onStorage);
    const onKey = (event: KeyboardEvent) => {
      const request = KEY_REQUESTS[event.key];
      if (!request) return;
      event.preventDefault();
      broadcast_projection_message({ type: request });
    };
    window.addEventListener("keydown", onKey);
    const ready = READY_DELAYS_MS.map((delay) =>
      setTimeout(() => broadcast_projection_message(displayId === null ? { type: "ready" } : { type: "ready", displayId }), delay),
    );
    return () => {
      for (const timer of ready) clearTimeout(timer);
      channel?.close();
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("keydown", onKey);
      receiver.dispose();
      cancelSplash();
      styled.forEach((element, i) => (element.style.background = backgrounds[i] ?? ""));
    };
  }, [displayId, clock]);

  const project = state?.project;
  const sequence = project ? (active_sequence(project) ?? null) : null;
  const nativeMode = !!state?.nativeRenderEnabled && !!project?.surfaces.some((surface) => surface.enabled);

  useEffect(() => {
    if (!nativeMode) return undefined;
    document.documentElement.classList.add("native-render-active");
    document.body.classList.add("native-render-active");
    return () => {
      document.documentElement.classList.remove("native-render-active");
      document.body.classList.remove("native-render-active");
    };
  }, [nativeMode]);

  // Native mode reports the engine's figures while playing.
  const playing = !!state?.isPlaying;
  useEffect(() => {
    if (!nativeMode || !playing || !native_runtime_available()) return undefined;
    let stopped = false;
    const poll = async () => {
      try {
        const report = native_performance_report(await invoke("get_native_diagnostics"));
        if (!stopped && report) broadcast_projection_message({ type: "performance", ...report });
      } catch {
        // A failed poll is skipped; the next one follows.
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), NATIVE_DIAGNOSTICS_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [nativeMode, playing]);

  if (!state || !project || !sequence) return <div className={`projection-output-window${nativeMode ? " native-render-enabled" : ""}`} />;
  const fallback = webm_alpha_native_fallback(project.surfaces, sequence, state.currentTime, project.mediaItems, project.sequences, read_native_webm_alpha_output_enabled());
  return (
    <div className={`projection-output-window${nativeMode && !fallback ? " native-render-enabled" : ""}`}>
      <ProjectionOutputView
        currentTime={state.currentTime}
        playbackClockRef={shownClock}
        isPlaying={state.isPlaying}
        mediaItems={project.mediaItems}
        nativeRenderEnabled={nativeMode}
        displayId={displayId}
        outputs={project.outputs}
        outputQuality={state.outputQuality}
        playbackRate={state.playbackRate}
        onPreviewStatus={(status) => {
          lead.current = presentation_lead_s(status.fps, lead.current);
          report_performance({ expectedFps: status.expectedFps, fps: status.fps, maxVideoPlaybackIssueMs: status.maxVideoPlaybackIssueMs });
        }}
        sourceIn={project.allSurfaceInPoint ?? 0}
        sequence={sequence}
        sequences={project.sequences}
        preferBakedOutput
        onBakedOutputFailed={report_baked_output_failed}
        bakeContext={project}
        surfaces={project.surfaces}
      />
    </div>
  );
}
