import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BakeWorkflowProvider } from "../bake/bake_context";
import { build_output_bake_signature } from "../bake_rules/bake_signature";
import { create_bake_workflow } from "../bake/bake_workflow";
import { test_bake_environment } from "../bake/test_fixtures";
import { create_output } from "../project/factories";
import type { DisplayInfo, Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { projectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { FrameStoreProvider } from "./frame_context";
import { create_frame_store, create_initial_frame_state } from "./frame_store";
import { I18nProvider } from "../i18n/I18nProvider";
import { EditorEngineProvider } from "../engine/EditorEngineProvider";
import type { NativeRenderBlock } from "../engine/native_eligibility";
import { EditorOutputsList } from "./ProjectionSlots";
import { ProjectionSelectionList, type ProjectionSelectionListProps } from "../projection/ProjectionSelectionList";

function project_baked(): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 2)]]);
  const base = project_with([main], [video_item("m1")]);
  const ready = { ...create_output(base), id: "ready", name: "Left" };
  const signature = build_output_bake_signature({ ...base, output: ready, renderQuality: "full", sequence: main });
  return {
    ...base,
    outputs: [
      { ...ready, bake: { enabled: true, status: "ready", path: "/b/ready.mp4", sequenceId: "main", fps: main.fps, renderQuality: "full", signature } },
      { ...create_output(base), id: "failed", name: "", bake: { enabled: true, status: "failed", error: "ffmpeg failed: broken pipe" } },
    ],
  };
}

function display(id: string): DisplayInfo {
  return { id, name: id, width: 1920, height: 1080, x: 0, y: 0, scaleFactor: 1, isPrimary: false };
}

function show(project: Project, displays: DisplayInfo[] = []) {
  projectStore.setState({ ...create_initial_state(), project });
  const frame = create_frame_store({ ...create_initial_frame_state(false), displays });
  const workflow = create_bake_workflow({ store: projectStore, environment: test_bake_environment() });
  render(
    <I18nProvider>
      <FrameStoreProvider store={frame}>
        <EditorEngineProvider store={projectStore}>
          <BakeWorkflowProvider workflow={workflow}>
            <EditorOutputsList />
          </BakeWorkflowProvider>
        </EditorEngineProvider>
      </FrameStoreProvider>
    </I18nProvider>,
  );
  return { frame };
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("outputs list in the editor", () => {
  it("shows each bake's state and a failure's text; an edit turns a ready bake stale", () => {
    show(project_baked());
    expect(screen.getByText("ready")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("Bake Error: ffmpeg failed: broken pipe");
    // an unnamed output is numbered by its place
    expect(screen.getByRole("button", { name: /^Output 2/ })).toBeTruthy();
    act(() => projectStore.setState((state) => ({ ...state, project: { ...state.project, allSurfaceOutPoint: 1 } })));
    expect(screen.getByText("stale").getAttribute("title")).toBe("Project has changed since last bake. Re-bake required.");
  });

  it("Cache All is disabled while no output is enabled", () => {
    const project = project_baked();
    show({ ...project, outputs: project.outputs.map((output) => ({ ...output, enabled: false })) });
    expect((screen.getByRole("button", { name: "Cache All" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("selects with the click's modifiers and counts a multiple selection", () => {
    show(project_baked());
    fireEvent.click(screen.getByRole("button", { name: /^Left/ }));
    fireEvent.click(screen.getByRole("button", { name: /^Output 2/ }), { ctrlKey: true });
    expect(projectStore.getState().selectedOutputIds).toEqual(["ready", "failed"]);
    expect(screen.getByText("2 selected")).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Left/ }).className).toContain("active");
    fireEvent.click(screen.getByRole("button", { name: /^Left/ }));
    expect(projectStore.getState().selectedOutputIds).toEqual(["ready"]);
    expect(screen.queryByText("2 selected")).toBeNull();
  });

  it("adds an output on the first unused display, stores the output quality, opens the output menu", () => {
    const project = { ...project_baked(), outputs: [{ ...project_baked().outputs[0]!, displayId: "d1" }] };
    const { frame } = show(project, [display("d1"), display("d2")]);
    fireEvent.click(screen.getByRole("button", { name: "Add output" }));
    fireEvent.click(screen.getByRole("button", { name: "Add output" }));
    expect(projectStore.getState().project.outputs.map((output) => output.displayId)).toEqual(["d1", "d2", undefined]);

    fireEvent.change(screen.getByRole("combobox", { name: "Quality" }), { target: { value: "360p" } });
    expect(frame.getState().outputQuality).toBe("360p");
    expect(localStorage.getItem("qiro.outputQuality")).toBe("360p");

    fireEvent.contextMenu(screen.getByRole("button", { name: /^Left/ }), { clientX: 40, clientY: 60 });
    expect(projectStore.getState().selection).toEqual({ type: "output", id: "ready" });
    expect(frame.getState().projectionItemMenu).toMatchObject({ type: "output", id: "ready", x: 40, y: 60 });
  });
});

function list_props(extra: Partial<ProjectionSelectionListProps> = {}): ProjectionSelectionListProps {
  return {
    outputs: project_baked().outputs,
    sequences: [],
    surfaces: [],
    mediaItems: [],
    activeSequenceId: undefined,
    selection: { type: "project", id: "p" },
    selectedOutputIds: [],
    setOutputSelection: () => {},
    outputQuality: "full",
    onChangeOutputQuality: () => {},
    isOutputBakeRunning: true,
    highlightBakeAll: true,
    onBakeAllOutputs: () => {},
    onCancelOutputBake: () => {},
    onAddOutput: () => {},
    onOutputContextMenu: () => {},
    ...extra,
  };
}

it("reads Cancel while a bake runs", () => {
  const onCancel = vi.fn();
  render(
    <I18nProvider>
      <ProjectionSelectionList {...list_props({ onCancelOutputBake: onCancel })} />
    </I18nProvider>,
  );
  const cancel = screen.getByRole("button", { name: "Cancel output bake" });
  expect([cancel.textContent, cancel.className]).toEqual(["Cancel", "library-list-text-button highlight-bake-all"]);
  fireEvent.click(cancel);
  expect(onCancel).toHaveBeenCalledOnce();
  expect(screen.queryByRole("button", { name: "Cache All" })).toBeNull();
});

const clip_block = (reason: "missing" | "no-hap" | "converting"): NativeRenderBlock => ({ kind: "clip", reason, clipId: "c", sequenceId: "s", mediaItemId: "m", name: "intro.mp4" });

it.each([
  [clip_block("missing"), `Output windows use the page's render: "intro.mp4" is missing.`],
  [clip_block("no-hap"), `Output windows use the page's render: "intro.mp4" has no HAP version yet.`],
  [clip_block("converting"), `Output windows use the page's render: "intro.mp4" is still converting to HAP.`],
  [{ kind: "no-surface" } as const, "Output windows use the page's render: no surface is enabled."],
  [{ kind: "engine-off" } as const, null],
  [null, null],
])("says above the outputs why the windows are not drawn natively: %j", (block, text) => {
  render(
    <I18nProvider>
      <ProjectionSelectionList {...list_props({ isOutputBakeRunning: false, nativeRenderBlock: block })} />
    </I18nProvider>,
  );
  expect(document.querySelector(".projection-native-road-note")?.textContent ?? null).toBe(text);
});
