// The output windows of a playing show against the editor's playhead, for
// the checks and the bench: the windows' frame numbers come from a
// record_frames grabber (show_frames.mjs), the editor's frame from the
// timeline's playhead, in frames of the clip (`origin`, in seconds, where
// the clip starts on the timeline).
import { until } from "../webdriver_client.mjs";

export function show_watch(client, editor, screen, { fps = 30 } = {}) {
  return {
    // What the windows show now, and the editor's frame meanwhile.
    async sample(origin = 0) {
      const before = await editor.editor_time();
      const { frames } = await screen.next();
      const after = await editor.editor_time();
      return { frames, editor: ((before + after) / 2 - origin) * fps };
    },

    // Space plays the show for `seconds`, the editor's playhead sampled all
    // the while, and the play button pauses it. `during(ms, time)` runs
    // after every sample (a seek made while playing). Answers when playback
    // began (Date.now()), the samples ({ at, frame }) and every reading of
    // the windows since the call.
    async record_playback(seconds, { origin = 0, during = async () => {} } = {}) {
      screen.take();
      const samples = [];
      await client.pressKeys([" "]);
      await until("playback", editor.playing);
      const began = Date.now();
      while (Date.now() - began < seconds * 1000) {
        const asked = Date.now();
        const time = await editor.editor_time();
        samples.push({ at: Math.round((asked + Date.now()) / 2), frame: (time - origin) * fps });
        await during(Date.now() - began, time);
      }
      await client.clickElement(".preview-play-button");
      await until("paused", async () => !(await editor.playing()));
      return { began, samples, readings: screen.take() };
    },
  };
}
