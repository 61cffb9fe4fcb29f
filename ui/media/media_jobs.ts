// The editor's media-side state outside the project: the proxy jobs the
// indicator shows, the files an import refused and the imports still
// running. One external store for the page; components read it through
// selectors.
import { create_external_store } from "../project/external_store";
import type { FileMediaItem } from "../project/model";
import type { ProjectStore } from "../project/store";
import { useStoreSelector } from "../project/use_project_store";

export interface ProxyJobProgress {
  path: string;
  name: string;
  /** "stopping": cancelled, its ffmpeg not yet ended. */
  status: "pending" | "processing" | "stopping";
  totalTasks: number;
  completedTasks: number;
  currentHeight?: number;
}

/** A file that did not become an item; `error` is the native text when there is one. */
export interface ImportRefusal {
  name: string;
  path: string;
  error?: string;
  /** Dropped, but of no kind that can be imported. */
  unsupported?: true;
  /** Dropped where nothing takes files. */
  outside?: true;
  /** Analysed after the project it was meant for had been closed. */
  projectClosed?: true;
}

export interface MediaJobsState {
  proxyJobs: ProxyJobProgress[];
  /** Videos whose proxy jobs the user cancelled, held until resumed. */
  proxiesHeld: number;
  /** Sources whose HAP conversion is being cancelled: their ffmpeg still runs. */
  hapStopping: string[];
  importRefusals: (ImportRefusal & { id: number })[];
  /** Imports whose files are still being analysed. */
  importsRunning: number;
  /**
   * The first file that ffprobe failed on and the webview could read, with
   * ffprobe's text: told once, the imports go on without ffprobe's reading.
   */
  probeFallback: { name: string; error: string; told: boolean } | null;
}

// The panel keeps the latest refusals; older ones fall off.
const REFUSALS_KEPT = 20;

const initial_state = (): MediaJobsState => ({ proxyJobs: [], proxiesHeld: 0, hapStopping: [], importRefusals: [], importsRunning: 0, probeFallback: null });

export const mediaJobsStore = create_external_store<MediaJobsState>(initial_state());

export function useMediaJobs<T>(selector: (state: MediaJobsState) => T): T {
  return useStoreSelector(mediaJobsStore, selector);
}

export function publish_proxy_jobs(jobs: ProxyJobProgress[], held = 0): void {
  mediaJobsStore.setState((state) => ({ ...state, proxyJobs: jobs, proxiesHeld: held }));
}

export function set_hap_stopping(path: string, stopping: boolean): void {
  mediaJobsStore.setState((state) => {
    const others = state.hapStopping.filter((entry) => entry !== path);
    return { ...state, hapStopping: stopping ? [...others, path] : others };
  });
}

/**
 * Counts an import as running until its analysis settles. The files belong to
 * the project that was open when the import started: when another project
 * was opened or made meanwhile, they are refused with a word and none is answered.
 */
export async function track_import<T extends FileMediaItem>(analysis: Promise<readonly T[]>, store: Pick<ProjectStore, "getState">): Promise<readonly T[]> {
  const projectId = store.getState().project.id;
  mediaJobsStore.setState((state) => ({ ...state, importsRunning: state.importsRunning + 1 }));
  let items: readonly T[];
  try {
    items = await analysis;
  } finally {
    mediaJobsStore.setState((state) => ({ ...state, importsRunning: state.importsRunning - 1 }));
  }
  if (store.getState().project.id === projectId) return items;
  report_import_refusals(items.map((item) => ({ name: item.name, path: item.path, projectClosed: true })));
  return [];
}

/** ffprobe failed on a file that was imported from the webview's reading: said once per page. */
export function report_probe_fallback(name: string, error: string): void {
  mediaJobsStore.setState((state) => (state.probeFallback ? state : { ...state, probeFallback: { name, error, told: false } }));
}

export function dismiss_probe_fallback(): void {
  mediaJobsStore.setState((state) => (state.probeFallback ? { ...state, probeFallback: { ...state.probeFallback, told: true } } : state));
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

/** For tests: the state as a fresh page has it. */
export function reset_media_jobs_for_tests(): void {
  mediaJobsStore.setState(initial_state());
}
