import { describe, expect, it } from "vitest";
import { create_playback_start_group, type PlaybackStartParticipant } from "./playback_start_sync";

// A participant whose preparation the test finishes by hand.
function participant(log: string[], name: string) {
  const pending: (() => void)[] = [];
  const p: PlaybackStartParticipant = {
    preparePlaybackStart: (g) => {
      log.push(`${name} prepare ${g}`);
      return new Promise<void>((resolve) => pending.push(resolve));
    },
    startPreparedPlayback: (g) => void log.push(`${name} start ${g}`),
    pausePlayback: () => void log.push(`${name} pause`),
  };
  return { p, finish: () => pending.splice(0).forEach((resolve) => resolve()) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("playback start group", () => {
  it("starts every layer together once all are prepared", async () => {
    const log: string[] = [];
    const group = create_playback_start_group();
    const a = participant(log, "a");
    const b = participant(log, "b");
    group.registerParticipant("a", a.p);
    group.registerParticipant("b", b.p);
    await settle();
    expect(log).toEqual([]);
    group.setViewState(true, false);
    await settle();
    expect(log).toEqual(["a prepare 1", "b prepare 1"]);
    a.finish();
    await settle();
    expect(log).toHaveLength(2);
    b.finish();
    await settle();
    expect(log.slice(2)).toEqual(["a start 1", "b start 1"]);
  });

  it("drops a pending start on a pause, a seek or a newer start", async () => {
    const log: string[] = [];
    const group = create_playback_start_group(true, false);
    const a = participant(log, "a");
    group.registerParticipant("a", a.p);
    await settle();
    group.setViewState(true, true);
    a.finish();
    await settle();
    expect(log).toEqual(["a prepare 1", "a pause"]);

    group.setViewState(true, false);
    await settle();
    group.restartPlayback();
    await settle();
    a.finish();
    await settle();
    expect(log.slice(2)).toEqual(["a prepare 3", "a prepare 4", "a start 4"]);
  });

  it("keeps a replacing registration when the replaced one unregisters late", async () => {
    const log: string[] = [];
    const group = create_playback_start_group(true, false);
    const first = participant(log, "first");
    const second = participant(log, "second");
    const unregisterFirst = group.registerParticipant("layer", first.p);
    group.registerParticipant("layer", second.p);
    unregisterFirst();
    group.restartPlayback();
    await settle();
    second.finish();
    await settle();
    expect(log).toEqual(["second prepare 1", "second start 1"]);
  });
});
