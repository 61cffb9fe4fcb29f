// Makes every media layer of one view start together: each prepares (seeks,
// buffers) for a start generation, and only when all are ready, and the view
// still plays, are they told to start. A pause or a seek drops pending starts.

export interface PlaybackStartParticipant {
  preparePlaybackStart(generation: number): Promise<unknown>;
  startPreparedPlayback(generation: number): void;
  pausePlayback(): void;
}

export interface PlaybackStartSync {
  registerParticipant(key: string, participant: PlaybackStartParticipant): () => void;
  restartPlayback(): void;
}

export interface PlaybackStartGroup extends PlaybackStartSync {
  setViewState(playing: boolean, seeking: boolean): void;
}

export function create_playback_start_group(playing = false, seeking = false): PlaybackStartGroup {
  const participants = new Map<string, PlaybackStartParticipant>();
  let generation = 0;
  let scheduled = false;
  let view = { playing, seeking };

  const can_start = () => view.playing && !view.seeking;

  const start = async () => {
    scheduled = false;
    generation += 1;
    const g = generation;
    const prepared = [...participants.values()];
    // A layer that fails to prepare must not hold the others back.
    await Promise.allSettled(prepared.map((participant) => participant.preparePlaybackStart(g)));
    if (g !== generation || !can_start()) return;
    for (const participant of prepared) participant.startPreparedPlayback(g);
  };

  const schedule = () => {
    if (!can_start() || scheduled) return;
    scheduled = true;
    queueMicrotask(() => {
      if (scheduled) void start();
    });
  };

  return {
    registerParticipant(key, participant) {
      participants.set(key, participant);
      schedule();
      return () => {
        if (participants.get(key) !== participant) return;
        participants.delete(key);
        generation += 1;
      };
    },
    restartPlayback: schedule,
    setViewState(nextPlaying, nextSeeking) {
      const before = view;
      view = { playing: nextPlaying, seeking: nextSeeking };
      if ((before.playing && !nextPlaying) || (!before.seeking && nextSeeking)) {
        scheduled = false;
        generation += 1;
        for (const participant of participants.values()) participant.pausePlayback();
      }
      if (can_start() && !(before.playing && !before.seeking)) schedule();
    },
  };
}
