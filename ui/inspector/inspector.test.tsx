import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem, Project } from "../project/model";
import { create_particle_clip } from "../project/particles";
import { create_initial_state } from "../project/state";
import { create_project_store, projectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../i18n/I18nProvider";
import { translator } from "../i18n/translate";
import { ClipInspectorControls } from "./ClipInspectorControls";
import { EditorInspector } from "./EditorInspector";
import { NumberScrubberField } from "./NumberScrubberField";
import { SequenceDialog } from "./SequenceDialog";
import { drag_factor, scrubbed_value, step_decimals, typed_number } from "./scrubber";
import { sequence_dialog_error, initial_sequence_values, submitted_sequence_values } from "./sequence_dialog";
import { SelectionInfo } from "./selection_info";
import { surface_view_target } from "../preview/surface_view_target";

const t = translator("en");
afterEach(cleanup);

describe("scrubber steps", () => {
  it.each([
    ["Size 30 px with Shift", 10, 30, 0.1, { shiftKey: true, altKey: false }, 0.1, 512, 40],
    ["Seed 7 px", 100, 7, 1, { shiftKey: false, altKey: false }, 0, 2147483647, 107],
    ["Drag 7 px with Alt stays on the grid", 0.5, 7, 0.01, { shiftKey: false, altKey: true }, 0, 1, 0.51],
    ["Font weight far left stops at the minimum", 400, -50, 100, { shiftKey: false, altKey: false }, 100, 900, 100],
    ["Lifetime 3 px lands on a multiple of the step", 1, 3, 0.05, { shiftKey: false, altKey: false }, 0.05, 60, 1.15],
  ])("%s", (_, atPress, travel, step, modifiers, min, max, expected) => {
    expect(scrubbed_value(atPress, travel, step, drag_factor(modifiers), min, max)).toBe(expected);
  });

  it("counts the step's decimals and refuses typed non-numbers", () => {
    expect([step_decimals(1), step_decimals(0.05), step_decimals(1e-7)]).toEqual([0, 2, 7]);
    expect([typed_number("12.5"), typed_number(""), typed_number("1e999"), typed_number("abc")]).toEqual([12.5, null, null, null]);
  });
});

describe("number scrubber field", () => {
  function field(value = 10) {
    const onChange = vi.fn();
    const view = render(<NumberScrubberField label="Size" min={0.1} max={512} step={0.1} value={value} onChange={onChange} />);
    return { onChange, input: screen.getByLabelText("Size") as HTMLInputElement, view };
  }

  it("passes typed numbers on and shows the last good value after a refused one", () => {
    const { onChange, input } = field();
    fireEvent.change(input, { target: { value: "12" } });
    expect(onChange).toHaveBeenLastCalledWith(12);
    fireEvent.change(input, { target: { value: "1e999" } });
    fireEvent.change(input, { target: { value: "" } });
    expect(onChange).toHaveBeenCalledTimes(1);
    fireEvent.blur(input);
    expect(input.value).toBe("10");
  });

  it("changes the value by dragging the label", () => {
    const { onChange } = field();
    const label = screen.getByText("Size");
    fireEvent.pointerDown(label, { button: 0, clientX: 100, pointerId: 1, detail: 1 });
    fireEvent.pointerMove(window, { clientX: 130, pointerId: 1, shiftKey: true });
    fireEvent.pointerUp(window, { clientX: 130, pointerId: 1 });
    fireEvent.pointerMove(window, { clientX: 200, pointerId: 1 });
    expect(onChange.mock.calls).toEqual([[40]]);
  });
});

describe("sequence dialog values", () => {
  const values = (patch: object) => ({ name: "Show", width: 1920, height: 1080, fps: 30, ...patch });

  it.each([
    [{ name: "  " }, "Name is required."],
    [{ width: 15 }, "Width must be 16-16384."],
    [{ height: Number.NaN }, "Height must be 16-16384."],
    [{ fps: 241 }, "FPS must be 1-240."],
    [{ fps: 29.97 }, null],
    [{ name: "", width: 15 }, "Name is required."],
  ])("%j gives %s", (patch, message) => {
    expect(sequence_dialog_error(values(patch), t)).toBe(message);
  });

  it("says so for an emptied field and blocks Create until it holds a valid value", () => {
    const onSubmit = vi.fn();
    render(<I18nProvider><SequenceDialog mode="create" onCancel={() => {}} onSubmit={onSubmit} /></I18nProvider>);
    const create = screen.getByRole("button", { name: "Create" });
    for (const [name, message] of [["Width", "Width must be 16-16384."], ["Height", "Height must be 16-16384."], ["FPS", "FPS must be 1-240."]]) {
      const input = screen.getByLabelText(name);
      fireEvent.change(input, { target: { value: "" } });
      expect(screen.getByRole("alert").textContent).toBe(message);
      expect(create).toHaveProperty("disabled", true);
      fireEvent.submit(create.closest("form")!);
      expect(onSubmit).not.toHaveBeenCalled();
      fireEvent.change(input, { target: { value: name === "FPS" ? "25" : "1280" } });
    }
    expect(screen.getByRole("alert").textContent).toBe("");
    fireEvent.click(create);
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ width: 1280, height: 1280, fps: 25 }));
  });

  it("starts from the local time in create mode and passes on cleaned values", () => {
    expect(initial_sequence_values(undefined, new Date(2024, 0, 1, 9, 5))).toEqual({ name: "Sequence 0905", width: 1920, height: 1080, fps: 30 });
    expect(submitted_sequence_values({ name: " A ", width: 1279.6, height: 720.2, fps: 29.971 })).toEqual({ name: "A", width: 1280, height: 720, fps: 29.97 });
  });
});

function particle_project(): Project {
  const base = sequence_with("s", [[video_clip("v", "m", 0, 5, { fadeIn: 0.5 })]]);
  const particle = { ...create_particle_clip(base, "dust", 6), id: "p", seed: 3 };
  const other = sequence_with("o", [[video_clip("elsewhere", "m", 0, 5)]]);
  return project_with([{ ...base, videoLayers: [{ ...base.videoLayers[0]!, clips: [...base.videoLayers[0]!.clips, particle] }] }, other], [video_item("m")]);
}

describe("selection info", () => {
  const project = particle_project();
  const active = project.sequences[0];
  const rows = (info: { properties: { label: string; value: string }[] }) => Object.fromEntries(info.properties.map((p) => [p.label, p.value]));

  it("describes a particle clip with units", () => {
    const info = SelectionInfo(project, active, { type: "visualClip", id: "p" }, t);
    expect(info.label).toBe("Visual Clip");
    expect(rows(info)).toMatchObject({ Start: "6s", Preset: "dust", Rate: "36/s", Size: "9px", "End Size": "0.2x", "Fade In": "0s", topRight: "1.778, 0" });
  });

  it("describes a file media item and falls back to the project for what the active sequence lacks", () => {
    const item: FileMediaItem = { ...video_item("x"), bitDepth: 10, proxy360Path: "/p/360.mp4", missing: true };
    const info = SelectionInfo({ ...project, mediaItems: [...project.mediaItems, item] }, active, { type: "mediaItem", id: "x" }, t);
    expect(rows(info)).toMatchObject({ "Frame Rate": "30fps", Source: "Missing", "Bit Depth": "10-bit", "Proxy 360p": "yes", "Proxy 720p": "no", "Proxy 360p Path": "/p/360.mp4" });
    expect(info.properties.some((p) => p.label === "Proxy 720p Path")).toBe(false);
    expect(SelectionInfo(project, active, { type: "visualClip", id: "elsewhere" }, t).label).toBe("Project");
  });

  it("describes an output's bake", () => {
    const output = { ...project.outputs[0], id: "o", name: "Wall", enabled: true, aspectRatio: 1, transform: active!.transform, blend: project.surfaces[0]!.blend,
      bake: { enabled: true, status: "pending" as const, phase: "rendering" as const, progress: 0.25, frameIndex: 12, frameCount: 48, outputBlendMode: "baked" as const } };
    const info = SelectionInfo({ ...project, outputs: [output] }, active, { type: "output", id: "o" }, t);
    expect(rows(info)).toMatchObject({ Display: "Unassigned", "Render quality": "full", Bake: "pending", "Bake Playback": "fallback: not-ready", "Bake Blend": "output blend baked", "Bake Progress": "25%", "Bake Frames": "12/48" });
  });

  it("finds a surface's view target, falling back to the active sequence", () => {
    const target = surface_view_target(project, { type: "projectionTarget", id: "surface-o" });
    expect(target?.sequence.id).toBe("o");
    expect(target?.target.id).toBe("surface-o");
    expect(surface_view_target(project, { type: "sequence", id: "o" })).toBeNull();
  });
});

describe("clip inspector controls", () => {
  function controls(selectionId: string, presets = [] as { id: string; name: string; values: Record<string, unknown> }[]) {
    const store = create_project_store(create_initial_state());
    store.loadProject(particle_project());
    const onSavePreset = vi.fn();
    const view = () => {
      const state = store.getState();
      return (
        <I18nProvider>
          <ClipInspectorControls sequence={state.project.sequences[0]} selection={{ type: "visualClip", id: selectionId }} userPresets={presets}
            updateClipControls={store.updateClipControls} onSavePreset={onSavePreset} onDeletePreset={() => {}} />
        </I18nProvider>
      );
    };
    const rendered = render(view());
    return { store, rerender: () => rendered.rerender(view()), container: rendered.container, onSavePreset };
  }

  it("shows nothing for a clip of another sequence than the active one", () => {
    expect(controls("elsewhere").container.innerHTML).toBe("");
  });

  it("edits the clip through the store and loads a user preset", () => {
    const { store, rerender } = controls("p", [{ id: "u1", name: "Wide", values: { preset: "stars", emitterRate: 300, seed: 99, size: "huge" } }]);
    fireEvent.change(screen.getByLabelText("Opacity"), { target: { value: "0.4" } });
    fireEvent.change(screen.getByLabelText("Rate"), { target: { value: "50" } });
    const clip = () => store.getState().project.sequences[0]!.videoLayers[0]!.clips.find((c) => c.id === "p")!;
    expect(clip()).toMatchObject({ opacity: 0.4, emitter: { rate: 50 } });
    rerender();
    act(() => {
      fireEvent.change(screen.getByLabelText("User preset"), { target: { value: "u1" } });
    });
    fireEvent.click(screen.getByText("Load"));
    expect(clip()).toMatchObject({ preset: "stars", seed: 99, emitter: { rate: 300 }, particle: { size: 6 } });
    expect(store.getState().undoStack).toHaveLength(3);
  });
});

describe("the inspector's Info section", () => {
  it("starts closed behind its arrow and opens to the selection's properties", () => {
    act(() => projectStore.loadProject(project_with([sequence_with("s", [[video_clip("a", "m", 0, 4)]])], [video_item("m")])));
    const { container } = render(<I18nProvider><EditorInspector /></I18nProvider>);
    const section = container.querySelector(".inspector-info-section")!;
    const toggle = screen.getByRole("button", { name: "Info" });
    expect([toggle.getAttribute("aria-expanded"), toggle.querySelector(".inspector-section-arrow")?.textContent]).toEqual(["false", "▸"]);
    expect(section.querySelector(".inspector-info-sheet")).toBeNull();
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(section.querySelector(".inspector-info-sheet")?.textContent).toContain("Media Items");
  });
});

describe("the inspector while a surface stays selected", () => {
  const open_info = () => {
    fireEvent.click(screen.getByRole("button", { name: "Info" }));
    return document.querySelector(".inspector-info-sheet")?.textContent ?? "";
  };

  it("shows the dropped clip's controls and Info", () => {
    act(() => projectStore.loadProject(project_with([sequence_with("s", [[video_clip("a", "m", 0, 4)]])], [video_item("m")])));
    act(() => projectStore.setSurfaceSelection("surface-s"));
    act(() => projectStore.addMediaToNewVideoLayer("m", 2));
    expect(projectStore.getState().selection.type).toBe("projectionTarget");
    render(<I18nProvider><EditorInspector /></I18nProvider>);
    expect(screen.getByLabelText("Opacity")).toBeTruthy();
    expect(open_info()).toContain("Start");
  });

  it("shows a clicked media card's Info", () => {
    act(() => projectStore.loadProject(project_with([sequence_with("s", [[video_clip("a", "m", 0, 4)]])], [video_item("m", { name: "shore.mp4" })])));
    act(() => projectStore.setSurfaceSelection("surface-s"));
    act(() => projectStore.setMediaSelection("m", "single", { preserveSurfaceSelection: true }));
    render(<I18nProvider><EditorInspector /></I18nProvider>);
    expect(open_info()).toContain("shore.mp4");
  });
});
