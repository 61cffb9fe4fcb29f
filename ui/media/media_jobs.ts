// The editor's media-side state outside the project: the proxy jobs the
// indicator shows, the files an import refused and the imports still
// running. One external store for the page; components read it through
// selectors.
import { create_external_store } from "../project/external_store";
import { useStoreSelector } from "../project/use_project_store";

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
  /** Dropped, but of no kind that can be imported. */
  unsupported?: true;
  /** Dropped where nothing takes files. */
  outside?: true;
}

export interface MediaJobsState {
  proxyJobs: ProxyJobProgress[];
  importRefusals: (ImportRefusal & { id: number })[];
  /** Imports whose files are still being analysed. */
  importsRunning: number;
}

// The panel keeps the latest refusals; older ones fall off.
const REFUSALS_KEPT = 20;

export const mediaJobsStore = create_external_store<MediaJobsState>({ proxyJobs: [], importRefusals: [], importsRunning: 0 });

export function useMediaJobs<T>(selector: (state: MediaJobsState) => T): T {
  return useStoreSelector(mediaJobsStore, selector);
}

export function publish_proxy_jobs(jobs: ProxyJobProgress[]): void {
  mediaJobsStore.setState((state) => ({ ...state, proxyJobs: jobs }));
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

/** For tests: the state as a fresh page has it. */
export function reset_media_jobs_for_tests(): void {
  mediaJobsStore.setState({ proxyJobs: [], importRefusals: [], importsRunning: 0 });
}
