// A setting kept in local storage, for React: read again whenever another
// window of the application changes it (the browser's storage event), so a
// page that shows it follows the change even while nothing else moves.
import { useCallback, useSyncExternalStore } from "react";

export function useStoredSetting<T>(key: string, read: () => T): T {
  const subscribe = useCallback(
    (changed: () => void) => {
      // A cleared storage names no key.
      const onStorage = (event: StorageEvent) => {
        if (event.key === key || event.key === null) changed();
      };
      window.addEventListener("storage", onStorage);
      return () => window.removeEventListener("storage", onStorage);
    },
    [key],
  );
  return useSyncExternalStore(subscribe, read, read);
}
