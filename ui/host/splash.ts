// The start-up splash of index.html: faded out by the first page that is
// ready, then removed once the fade is over.
export const SPLASH_ID = "startup-splash";
export const SPLASH_REMOVAL_DELAY_MS = 260;

// Returns a function that cancels the pending removal. Safe to call when
// the splash is hidden or gone already.
export function hide_startup_splash(): () => void {
  const splash = document.getElementById(SPLASH_ID);
  if (!splash) return () => {};
  splash.classList.add("is-hidden");
  const timer = setTimeout(() => {
    document.getElementById(SPLASH_ID)?.remove();
  }, SPLASH_REMOVAL_DELAY_MS);
  return () => clearTimeout(timer);
}
