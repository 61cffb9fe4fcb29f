// The projection channel between the editor and its output windows: the
// messages, their checks, the one increasing revision they carry, and how
// the editor publishes a full snapshot (stored, then broadcast).
import type { Project, RenderQuality } from "../project/model";
import { is_supported_project_document, proxy_media_snapshot, serialize_project_document, type ProjectDocument, type ProxyMediaEntry } from "../project/project_file";
import { read_projection_output_snapshot, write_projection_output_snapshot } from "../host/storage";
import { is_render_quality } from "./render_quality";
import { shared_clock_ms } from "../engine/playback_clock";

export const PROJECTION_CHANNEL = "qiro.projectionOutput";

export interface FullSnapshotMessage {
  currentTime: number;
  /** When `currentTime` was read off the editor's clock, on the shared clock (`shared_clock_ms`). */
  clockReadAt?: number;
  playbackRate: number;
  isLooping: boolean;
  isPlaying: boolean;
  nativeRenderEnabled: boolean;
  outputQuality: RenderQuality;
  projectSnapshot: ProjectDocument;
  proxyMediaItems: ProxyMediaEntry[];
  revision: number;
  type: "full-snapshot";
}

export interface RuntimeClockMessage {
  currentTime: number;
  clockReadAt?: number;
  isLooping: boolean;
  isPlaying: boolean;
  playbackRate: number;
  revision: number;
  type: "runtime-clock";
}

export interface ReadyMessage {
  displayId?: string;
  type: "ready";
}

export interface PerformanceMessage {
  expectedFps: number | null;
  fps: number | null;
  maxVideoPlaybackIssueMs: number | null;
  type: "performance";
}

/** An output page could not play a baked video: the editor stops counting on it. */
export interface BakedOutputFailedMessage {
  path: string;
  type: "baked-output-failed";
}

export type OutputRequest = { type: "toggle-playback" } | { type: "toggle-loop" } | { type: "close-output" };
export type ProjectionMessage = FullSnapshotMessage | RuntimeClockMessage | ReadyMessage | PerformanceMessage | BakedOutputFailedMessage | OutputRequest;

type Fields = Record<string, unknown>;
const is_object = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const optional_rate = (value: unknown) => value === undefined || (finite(value) && value > 0);
const optional_boolean = (value: unknown) => value === undefined || typeof value === "boolean";
const optional_finite = (value: unknown) => value === undefined || finite(value);
const PROXY_STATUSES: readonly unknown[] = ["none", "pending", "ready", "failed"];
const PROXY_PATHS = ["alphaProxy720Path", "alphaProxy360Path", "alphaProxy240Path", "proxy720Path", "proxy360Path", "proxy240Path"];

function is_proxy_entry(value: unknown): boolean {
  return (
    is_object(value) &&
    typeof value.mediaItemId === "string" &&
    PROXY_PATHS.every((key) => value[key] === undefined || typeof value[key] === "string") &&
    [value.proxyStatus, value.alphaProxyStatus].every((status) => status === undefined || PROXY_STATUSES.includes(status))
  );
}

export function is_full_snapshot_message(value: unknown): value is FullSnapshotMessage {
  return (
    is_object(value) &&
    (value.type === undefined || value.type === "full-snapshot") &&
    finite(value.currentTime) &&
    optional_finite(value.clockReadAt) &&
    optional_rate(value.playbackRate) &&
    optional_boolean(value.isLooping) &&
    typeof value.isPlaying === "boolean" &&
    optional_boolean(value.nativeRenderEnabled) &&
    (value.outputQuality === undefined || is_render_quality(value.outputQuality)) &&
    is_supported_project_document(value.projectSnapshot) &&
    (value.proxyMediaItems === undefined || (Array.isArray(value.proxyMediaItems) && value.proxyMediaItems.every(is_proxy_entry))) &&
    finite(value.revision)
  );
}

export function is_runtime_clock_message(value: unknown): value is RuntimeClockMessage {
  return (
    is_object(value) &&
    value.type === "runtime-clock" &&
    finite(value.currentTime) &&
    optional_finite(value.clockReadAt) &&
    optional_rate(value.playbackRate) &&
    optional_boolean(value.isLooping) &&
    typeof value.isPlaying === "boolean" &&
    finite(value.revision)
  );
}

export function is_ready_message(value: unknown): value is ReadyMessage {
  return is_object(value) && value.type === "ready" && (value.displayId === undefined || typeof value.displayId === "string");
}

export function is_performance_message(value: unknown): value is PerformanceMessage {
  const figure = (x: unknown) => x === null || finite(x);
  return is_object(value) && value.type === "performance" && figure(value.fps) && figure(value.expectedFps) && figure(value.maxVideoPlaybackIssueMs);
}

export function is_baked_output_failed_message(value: unknown): value is BakedOutputFailedMessage {
  return is_object(value) && value.type === "baked-output-failed" && typeof value.path === "string" && value.path !== "";
}

const REQUESTS: readonly unknown[] = ["toggle-playback", "toggle-loop", "close-output"];

export function is_projection_message(value: unknown): value is ProjectionMessage {
  return (
    is_full_snapshot_message(value) ||
    is_runtime_clock_message(value) ||
    is_ready_message(value) ||
    is_performance_message(value) ||
    is_baked_output_failed_message(value) ||
    (is_object(value) && REQUESTS.includes(value.type))
  );
}

/** Posts one message; nothing where broadcast channels do not exist. */
export function broadcast_projection_message(message: ProjectionMessage): void {
  if (typeof BroadcastChannel === "undefined") return;
  const channel = new BroadcastChannel(PROJECTION_CHANNEL);
  try {
    channel.postMessage(message);
  } finally {
    channel.close();
  }
}

/**
 * The editor's revisions. After a reload the stored snapshot's revision may
 * be gone or behind what the windows last applied, so the counter also
 * starts no lower than the time in milliseconds.
 */
export function create_revision_counter(stored: unknown = read_projection_output_snapshot(), now: () => number = Date.now) {
  const storedRevision = is_object(stored) && finite(stored.revision) ? stored.revision : 0;
  let revision = Math.max(storedRevision, Math.floor(now()));
  return {
    next(): number {
      revision += 1;
      return revision;
    },
    get current() {
      return revision;
    },
  };
}

export type RevisionCounter = ReturnType<typeof create_revision_counter>;

export function full_snapshot_message(
  revision: number,
  project: Project,
  time: number,
  isPlaying: boolean,
  isLooping: boolean,
  outputQuality: RenderQuality,
  nativeRenderEnabled = false,
  playbackRate = 1,
  clockReadAt = shared_clock_ms(),
): FullSnapshotMessage {
  return {
    currentTime: time,
    clockReadAt,
    playbackRate,
    isLooping,
    isPlaying,
    nativeRenderEnabled,
    outputQuality,
    projectSnapshot: serialize_project_document(project),
    proxyMediaItems: proxy_media_snapshot(project.mediaItems),
    revision,
    type: "full-snapshot",
  };
}

/** Stored for windows that open later (a full storage only loses that), then broadcast. */
export function publish_full_snapshot(counter: RevisionCounter, ...args: Parameters<typeof full_snapshot_message> extends [number, ...infer R] ? R : never): FullSnapshotMessage {
  const message = full_snapshot_message(counter.next(), ...args);
  write_projection_output_snapshot(message);
  broadcast_projection_message(message);
  return message;
}

export function publish_runtime_clock(
  counter: RevisionCounter,
  time: number,
  isPlaying: boolean,
  isLooping: boolean,
  playbackRate = 1,
  clockReadAt = shared_clock_ms(),
): RuntimeClockMessage {
  const message: RuntimeClockMessage = { currentTime: time, clockReadAt, isLooping, isPlaying, playbackRate, revision: counter.next(), type: "runtime-clock" };
  broadcast_projection_message(message);
  return message;
}
