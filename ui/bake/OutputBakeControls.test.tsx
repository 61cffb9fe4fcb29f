import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { create_output } from "../project/factories";
import type { Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { projectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../shell/i18n/I18nProvider";
import { translator } from "../shell/i18n/translate";
import { BakeWorkflowProvider } from "./bake_context";
import { build_output_bake_signature } from "./bake_signature";
import { create_bake_workflow } from "./bake_workflow";
import { OutputBakePanel } from "./OutputBakeControls";

function project_baked(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const base = project_with([main], [video_item("m1")]);
  const ready = { ...create_output(base), id: "ready", name: "Left" };
  const signature = build_output_bake_signature({ ...base, output: ready, renderQuality: "full", sequence: main });
  return {
    ...base,
    outputs: [
      { ...ready, bake: { enabled: true, status: "ready", path: "/b/ready.mp4", sequenceId: "main", fps: main.fps, renderQuality: "full", signature } },
      { ...create_output(base), id: "failed", name: "Right", bake: { enabled: true, status: "failed", error: "ffmpeg failed: broken pipe" } },
    ],
  };
}

function show(project: Project) {
  projectStore.setState({ ...create_initial_state(), project });
  const workflow = create_bake_workflow({
    store: projectStore,
    environment: {
      engineOn: () => false,
      ffmpegFound: () => true,
      displays: () => [],
      backgroundJobs: () => ({ proxy: 0, hap: 0 }),
      slotViewAvailable: () => true,
      frameConverter: () => null,
      t: () => translator("en"),
    },
  });
  render(
    <I18nProvider>
      <BakeWorkflowProvider workflow={workflow}>
        <OutputBakePanel />
      </BakeWorkflowProvider>
    </I18nProvider>,
  );
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("OutputBakePanel", () => {
  it("shows each bake's state and a failure's text; an edit turns a ready bake stale", () => {
    show(project_baked());
    expect(screen.getByText("ready")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("Bake Error: ffmpeg failed: broken pipe");
    act(() => projectStore.setState((state) => ({ ...state, project: { ...state.project, allSurfaceOutPoint: 1 } })));
    expect(screen.getByText("stale").getAttribute("title")).toBe("Project has changed since last bake. Re-bake required.");
  });

  it("Cache All is disabled while no output is enabled", () => {
    const project = project_baked();
    show({ ...project, outputs: project.outputs.map((output) => ({ ...output, enabled: false })) });
    expect((screen.getByRole("button", { name: "Cache All" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
