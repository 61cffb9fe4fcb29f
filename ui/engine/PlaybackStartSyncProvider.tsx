// One playback-start group per view, for the media layers inside it.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { create_playback_start_group, type PlaybackStartSync } from "./playback_start_sync";

const PlaybackStartSyncContext = createContext<PlaybackStartSync | null>(null);

export function PlaybackStartSyncProvider({ children, playing, seeking }: { children?: ReactNode; playing: boolean; seeking: boolean }) {
  const [group] = useState(() => create_playback_start_group(playing, seeking));
  useEffect(() => group.setViewState(playing, seeking), [group, playing, seeking]);
  return <PlaybackStartSyncContext.Provider value={group}>{children}</PlaybackStartSyncContext.Provider>;
}

/** The view's start group, or null outside a provider (layers then start on their own). */
export function usePlaybackStartSync(): PlaybackStartSync | null {
  return useContext(PlaybackStartSyncContext);
}
