// One job at a time, each started when the page is idle (within a time
// limit), or on a zero-delay timer where idle callbacks are missing.
export function run_when_idle(work: () => void, timeoutMs: number): void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") window.requestIdleCallback(() => work(), { timeout: timeoutMs });
  else setTimeout(work, 0);
}

/** `next` hands out the next job, or null when there is none (yet). */
export function create_idle_worker(timeoutMs: number, next: () => (() => Promise<void>) | null): { schedule: () => void } {
  let busy = false;
  let scheduled = false;
  const schedule = () => {
    if (busy || scheduled) return;
    scheduled = true;
    run_when_idle(() => {
      scheduled = false;
      const job = next();
      if (!job) return;
      busy = true;
      void job().finally(() => {
        busy = false;
        schedule();
      });
    }, timeoutMs);
  };
  return { schedule };
}
