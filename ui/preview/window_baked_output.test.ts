import { describe, expect, it } from "vitest";
import { create_output } from "../project/factories";
import type { Output, OutputBake, Project } from "../project/model";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { build_output_bake_signature } from "../bake_rules/bake_signature";
import { window_plays_baked_output } from "./window_baked_output";
import { bakedFilesStore, report_baked_file_missing, report_baked_file_present } from "../bake_rules/baked_files";
import { is_baked_output_failed_message } from "./projection_protocol";

// Two outputs on two displays; the left one has a ready bake of the show as it is.
function show(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const project = { ...project_with([main], [video_item("m1")]), activeSequenceId: "main" };
  const left: Output = { ...create_output(project), id: "left", displayId: "0:0:1920x1080" };
  const right: Output = { ...create_output(project), id: "right", displayId: "1920:0:1920x1080" };
  const signature = build_output_bake_signature({ ...project, output: left, renderQuality: "full", sequence: main, renderEngine: "webview" });
  const bake: OutputBake = { enabled: true, status: "ready", phase: "ready", path: "/bakes/left/output.mp4", fps: main.fps, sequenceId: "main", renderQuality: "full", renderEngine: "webview", signature };
  return { ...project, outputs: [{ ...left, bake }, right] };
}

const LEFT = "projection-output-0-0-1920x1080";
const RIGHT = "projection-output-1920-0-1920x1080";

describe("which output windows play their bake", () => {
  it.each<[string, (project: Project) => Project, string, boolean]>([
    ["the window of the baked output", (p) => p, LEFT, true],
    ["the other output's window", (p) => p, RIGHT, false],
    ["a window on a display without an output shows the first enabled one", (p) => p, "projection-output-3840-0-1920x1080", true],
    ["after a clip moved, the stale bake", (p) => ({ ...p, sequences: p.sequences.map((s) => ({ ...s, videoLayers: s.videoLayers.map((l) => ({ ...l, clips: l.clips.map((c) => ({ ...c, start: 1 })) })) })) }), LEFT, false],
    ["with the baked output switched off", (p) => ({ ...p, outputs: p.outputs.map((o) => (o.id === "left" ? { ...o, enabled: false } : o)) }), LEFT, false],
  ])("%s", (_, edit, label, plays) => {
    expect(window_plays_baked_output(edit(show()), label)).toBe(plays);
  });

  it("asks at the quality the bake was recorded at, whatever the windows' quality", () => {
    const at720 = (p: Project): Project => ({ ...p, outputs: p.outputs.map((o) => (o.id === "left" ? { ...o, renderQuality: "720p" } : o)) });
    expect(window_plays_baked_output(at720(show()), LEFT)).toBe(false);
  });
});

describe("a baked video that fails in its window", () => {
  it("hands the window back to the live road once its page reports it, until a new bake's file is found", () => {
    const message: unknown = { type: "baked-output-failed", path: "/bakes/left/output.mp4" };
    expect(is_baked_output_failed_message(message)).toBe(true);
    expect([{ type: "baked-output-failed" }, { type: "baked-output-failed", path: "" }, { type: "baked-output-failed", path: 3 }].some(is_baked_output_failed_message)).toBe(false);
    try {
      // What the editor does with the page's report.
      if (is_baked_output_failed_message(message)) report_baked_file_missing(message.path);
      expect(window_plays_baked_output(show(), LEFT)).toBe(false);
      report_baked_file_present("/bakes/left/output.mp4");
      expect(window_plays_baked_output(show(), LEFT)).toBe(true);
    } finally {
      bakedFilesStore.setState({ files: new Map() });
    }
  });
});

