// The editor's media-side state outside the project: the media-tools status,
// the proxy jobs the indicator shows, and the files an import refused. One
// external store for the page; components read it through selectors.
import { create_external_store } from "../project/external_store";
import { useStoreSelector } from "../project/use_project_store";
import { invoke, native_runtime_available } from "../shell/host";

export interface MediaToolsStatus {
  ffmpeg: boolean;
  ffprobe: boolean;
}

export interface ProxyJobProgress {
  path: string;
  name: string;
  status: "pending" | "processing";
  totalTasks: number;
  completedTasks: number;
  currentHeight?: number;
}

/** A file that did not become an item; `error` is the native text when there is one. */
export interface ImportRefusal {
  name: string;
  path: string;
  error?: string;
}

/** The source viewer's in and out points of one item, in seconds. */
export interface SourceMarks {
  inPoint?: number;
  outPoint?: number;
}

export interface MediaJobsState {
  /** Null until the desktop check answers. */
  toolsStatus: MediaToolsStatus | null;
  proxyJobs: ProxyJobProgress[];
  importRefusals: (ImportRefusal & { id: number })[];
  /** Imports whose files are still being analysed. */
  importsRunning: number;
  sourceMarks: Record<string, SourceMarks>;
}

// The panel keeps the latest refusals; older ones fall off.
const REFUSALS_KEPT = 20;

function initial_tools_status(): MediaToolsStatus | null {
  return native_runtime_available() ? null : { ffmpeg: false, ffprobe: false };
}

export const mediaJobsStore = create_external_store<MediaJobsState>({
  toolsStatus: initial_tools_status(),
  proxyJobs: [],
  importRefusals: [],
  importsRunning: 0,
  sourceMarks: {},
});

export function useMediaJobs<T>(selector: (state: MediaJobsState) => T): T {
  return useStoreSelector(mediaJobsStore, selector);
}

export function publish_proxy_jobs(jobs: ProxyJobProgress[]): void {
  mediaJobsStore.setState((state) => ({ ...state, proxyJobs: jobs }));
}

export function set_source_marks(mediaId: string, marks: SourceMarks): void {
  mediaJobsStore.setState((state) => ({ ...state, sourceMarks: { ...state.sourceMarks, [mediaId]: { ...state.sourceMarks[mediaId], ...marks } } }));
}

/** Counts an import as running until its analysis settles. */
export async function track_import<T>(analysis: Promise<T>): Promise<T> {
  mediaJobsStore.setState((state) => ({ ...state, importsRunning: state.importsRunning + 1 }));
  try {
    return await analysis;
  } finally {
    mediaJobsStore.setState((state) => ({ ...state, importsRunning: state.importsRunning - 1 }));
  }
}

let nextRefusalId = 1;

export function report_import_refusals(refusals: readonly ImportRefusal[]): void {
  if (refusals.length === 0) return;
  mediaJobsStore.setState((state) => ({
    ...state,
    importRefusals: [...state.importRefusals, ...refusals.map((refusal) => ({ ...refusal, id: nextRefusalId++ }))].slice(-REFUSALS_KEPT),
  }));
}

export function dismiss_import_refusal(id: number): void {
  mediaJobsStore.setState((state) => ({ ...state, importRefusals: state.importRefusals.filter((refusal) => refusal.id !== id) }));
}

export function dismiss_all_import_refusals(): void {
  mediaJobsStore.setState((state) => ({ ...state, importRefusals: [] }));
}

let toolsCheck: Promise<void> | null = null;

function set_tools_status(toolsStatus: MediaToolsStatus): void {
  mediaJobsStore.setState((state) => ({ ...state, toolsStatus }));
}

/** Asks the host once per page whether ffmpeg and ffprobe run; a browser knows they do not. */
export function check_media_tools_once(): Promise<void> {
  if (!native_runtime_available()) return Promise.resolve();
  toolsCheck ??= invoke<MediaToolsStatus>("check_media_tools")
    .then((status) => set_tools_status({ ffmpeg: status?.ffmpeg === true, ffprobe: status?.ffprobe === true }))
    .catch((error: unknown) => {
      console.warn("Failed to check media tools.", error);
      set_tools_status({ ffmpeg: false, ffprobe: false });
    });
  return toolsCheck;
}

/** For tests: the state as a fresh page has it. */
export function reset_media_jobs_for_tests(): void {
  toolsCheck = null;
  mediaJobsStore.setState({ toolsStatus: initial_tools_status(), proxyJobs: [], importRefusals: [], importsRunning: 0, sourceMarks: {} });
}
