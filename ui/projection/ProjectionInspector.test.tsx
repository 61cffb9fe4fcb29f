import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { rect_to_quad, type Rect } from "../project/geometry";
import { create_output, create_surface } from "../project/factories";
import type { DisplayInfo, Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { create_project_store, type ProjectStore } from "../project/store";
import { project_with, sequence_with } from "../project/test_fixtures";
import { useStoreSelector } from "../project/use_project_store";
import { I18nProvider } from "../i18n/I18nProvider";
import { display_label } from "./inspector_model";
import { ProjectionInspector } from "./ProjectionInspector";

afterEach(cleanup);

const W = 16 / 9;

function display(id: string, width: number, height: number, extra: Partial<DisplayInfo> = {}): DisplayInfo {
  return { id, name: `\\\\.\\${id.toUpperCase()}`, width, height, x: 0, y: 0, scaleFactor: 1, isPrimary: false, ...extra };
}

function Inspector({ store, displays, alert }: { store: ProjectStore; displays: DisplayInfo[]; alert(message: string): void }) {
  const state = useStoreSelector(store, (s) => s);
  return (
    <ProjectionInspector
      project={state.project}
      selection={state.focusedSelection ?? state.selection}
      selectedSurfaceIds={state.selectedSurfaceIds}
      selectedOutputIds={state.selectedOutputIds}
      displays={displays}
      onRefreshDisplays={() => {}}
      updateOutput={store.updateOutput}
      updateSurface={store.updateSurface}
      setOutputBlends={store.setOutputBlends}
      setSurfaceBlends={store.setSurfaceBlends}
      onSetSurfaceSourceSequence={(id, sourceSequenceId) => store.updateSurface(id, { sourceSequenceId })}
      setSurfaceUseOwnSequence={store.setSurfaceUseOwnSequence}
      createSurfaceSourceSequence={store.createSurfaceSourceSequence}
      alert={alert}
    />
  );
}

function open(project: Project, displays: DisplayInfo[] = []) {
  const store = create_project_store({ ...create_initial_state(), project });
  const alert = vi.fn();
  render(
    <I18nProvider>
      <Inspector store={store} displays={displays} alert={alert} />
    </I18nProvider>,
  );
  return { store, alert };
}

const expand = (title: string) => fireEvent.click(screen.getByRole("button", { name: title }));
const output_of = (store: ProjectStore, id: string) => store.getState().project.outputs.find((o) => o.id === id)!;
const surface_of = (store: ProjectStore, id: string) => store.getState().project.surfaces.find((s) => s.id === id)!;

function with_outputs(...rects: Rect[]): Project {
  const base = project_with([sequence_with("main", [])], [], false);
  return { ...base, outputs: rects.map((rect, index) => ({ ...create_output(base), id: `o${index + 1}`, name: `Out ${index + 1}`, transform: rect_to_quad(rect) })) };
}

describe("output inspector", () => {
  it("labels displays, and choosing one sets the display and its ratio; Unassigned clears it", () => {
    expect(display_label(display("display1", 1920, 1080, { isPrimary: true }))).toBe("DISPLAY1 - 1920x1080 (Primary)");
    expect(display_label({ ...display("d", NaN, 1080), name: "Side" })).toBe("Side");
    const { store } = open(with_outputs({ x: 0, y: 0, width: W, height: 1 }), [display("wide", 2560, 1080), display("four", 1024, 768)]);
    act(() => void store.setOutputSelection("o1"));
    const select = screen.getByRole("combobox", { name: "Display" });
    fireEvent.change(select, { target: { value: "wide" } });
    expect(output_of(store, "o1")).toMatchObject({ displayId: "wide", aspectRatio: 2.37037 });
    // the display's own ratio joins the presets, and is shown
    const ratio = screen.getByRole("combobox", { name: "Video ratio" }) as HTMLSelectElement;
    expect(ratio.value).toBe("display");
    expect(within(ratio).getByRole("option", { name: "2560:1080" })).toBeTruthy();
    fireEvent.change(select, { target: { value: "four" } });
    expect(ratio.value).toBe("4:3");
    expect(within(ratio).queryByRole("option", { name: "1024:768" })).toBeNull();
    fireEvent.change(select, { target: { value: "" } });
    expect(output_of(store, "o1").displayId).toBeUndefined();
    expect(output_of(store, "o1").aspectRatio).toBe(1.333333);
    expect(store.getState().undoStack).toHaveLength(3);
  });

  it("a preset sets the ratio, Custom changes nothing, the ratio field shows a custom value", () => {
    const { store } = open(with_outputs({ x: 0, y: 0, width: W, height: 1 }));
    act(() => void store.setOutputSelection("o1"));
    const ratio = screen.getByRole("combobox", { name: "Video ratio" }) as HTMLSelectElement;
    expect(ratio.value).toBe("16:9");
    fireEvent.change(ratio, { target: { value: "21:9" } });
    expect(output_of(store, "o1").aspectRatio).toBe(2.333333);
    fireEvent.change(screen.getByLabelText("Ratio value"), { target: { value: "1.5" } });
    fireEvent.change(screen.getByLabelText("Ratio value"), { target: { value: "1.9" } });
    expect(ratio.value).toBe("custom");
    const before = store.getState().project;
    fireEvent.change(ratio, { target: { value: "custom" } });
    expect(store.getState().project).toBe(before);
    // the store keeps the centre and height and adapts the width
    expect(output_of(store, "o1").transform.topRight.x - output_of(store, "o1").transform.topLeft.x).toBeCloseTo(1.9);
  });

  it("blend edits reach the whole edit set; an edge switch inverts each output's own flag", () => {
    const { store } = open(with_outputs({ x: 0, y: 0, width: W, height: 1 }, { x: W - 0.3, y: 0, width: W, height: 1 }));
    act(() => void store.setOutputSelection("o1"));
    act(() => void store.setOutputSelection("o2", "toggle"));
    act(() => void store.updateOutput("o2", { blend: { ...output_of(store, "o2").blend, left: { ...output_of(store, "o2").blend.left, enabled: false } } }));
    expand("Output Blend");
    const enabled = screen.getByRole("button", { name: "Enabled" });
    expect(enabled.textContent).toBe("Off");
    fireEvent.click(enabled);
    expect([output_of(store, "o1").blend.enabled, output_of(store, "o2").blend.enabled]).toEqual([true, true]);
    expect(enabled.textContent).toBe("On");

    expand("Advanced Settings");
    fireEvent.click(screen.getByRole("button", { name: "Left Edge" }));
    expect([output_of(store, "o1").blend.left.enabled, output_of(store, "o2").blend.left.enabled]).toEqual([false, true]);
    fireEvent.change(screen.getByLabelText("Gamma"), { target: { value: "2.2" } });
    expect([output_of(store, "o1").blend.gamma, output_of(store, "o2").blend.gamma]).toEqual([2.2, 2.2]);
    fireEvent.change(screen.getByLabelText("Top Left Length"), { target: { value: "0.5" } });
    expect([output_of(store, "o1").blend.top.topLength, output_of(store, "o2").blend.top.topLength]).toEqual([0.5, 0.5]);

    const auto = screen.getByRole("button", { name: "Auto Blend" }) as HTMLButtonElement;
    const before = store.getState().project.outputs;
    fireEvent.click(auto);
    expect(output_of(store, "o1").blend.right).toMatchObject({ enabled: true, topLength: 0.3, bottomLength: 0.3, position: 0 });
    expect(output_of(store, "o2").blend.left).toMatchObject({ enabled: true, topLength: 0.3 });
    // applied: nothing left to derive, and it says so
    expect(auto.disabled).toBe(true);
    expect(auto.title).toBe("The selected outputs neither overlap nor touch, or are blended so already.");
    // one press over the edit set, one undo step
    act(() => void store.undo());
    expect(store.getState().project.outputs).toEqual(before);
  });

  it("Auto Blend is disabled for a lone output, saying what enables it", () => {
    const { store } = open(with_outputs({ x: 0, y: 0, width: W, height: 1 }, { x: W - 0.3, y: 0, width: W, height: 1 }));
    act(() => void store.setOutputSelection("o1"));
    expand("Output Blend");
    const auto = screen.getByRole("button", { name: "Auto Blend" }) as HTMLButtonElement;
    expect(auto.disabled).toBe(true);
    const hint = "Select two or more outputs (Ctrl+click in the outputs list) to blend where they overlap.";
    expect([auto.title, screen.getByText(hint).tagName]).toEqual([hint, "P"]);
  });
});

function with_surfaces(entries: { shape: Rect; uv: Rect; source?: string }[]): Project {
  const main = sequence_with("main", []);
  const base = project_with([main, sequence_with("other", [], { name: "Backdrop" })], [], false);
  return {
    ...base,
    surfaces: entries.map((entry, index) => ({
      ...create_surface(base, entry.shape, entry.source),
      id: `s${index + 1}`,
      name: `Wall ${index + 1}`,
      sourceUv: rect_to_quad(entry.uv),
    })),
  };
}

describe("surface inspector", () => {
  it("renames on leaving the field and toggles the surface", () => {
    const { store } = open(with_surfaces([{ shape: { x: 0, y: 0, width: 1, height: 1 }, uv: { x: 0, y: 0, width: 1, height: 1 } }]));
    act(() => void store.setSurfaceSelection("s1"));
    const name = screen.getByRole("textbox", { name: "Surface name" });
    fireEvent.change(name, { target: { value: "Left wall" } });
    expect(surface_of(store, "s1").name).toBe("Wall 1");
    fireEvent.blur(name);
    expect(surface_of(store, "s1").name).toBe("Left wall");
    fireEvent.change(name, { target: { value: "  " } });
    fireEvent.blur(name);
    expect((name as HTMLInputElement).value).toBe("Left wall");
    fireEvent.click(screen.getByRole("button", { name: "Enabled" }));
    expect(surface_of(store, "s1").enabled).toBe(false);
  });

  it("filters the sources, keeps a hidden current one, and the empty choice follows the active sequence", () => {
    const { store } = open(with_surfaces([{ shape: { x: 0, y: 0, width: 1, height: 1 }, uv: { x: 0, y: 0, width: 1, height: 1 }, source: "other" }]));
    act(() => void store.setSurfaceSelection("s1"));
    expand("Surface Source");
    const select = screen.getByRole("combobox", { name: "Surface Source" }) as HTMLSelectElement;
    fireEvent.change(screen.getByRole("searchbox", { name: "Search source sequences" }), { target: { value: "  MAI " } });
    expect(within(select).getAllByRole("option").map((option) => option.textContent)).toEqual(["Active Sequence", "Backdrop", "main"]);
    fireEvent.change(select, { target: { value: "main" } });
    expect(surface_of(store, "s1").sourceSequenceId).toBe("main");
    fireEvent.change(select, { target: { value: "" } });
    expect(surface_of(store, "s1").sourceSequenceId).toBeUndefined();
    fireEvent.click(screen.getByRole("button", { name: "Create Source" }));
    expect(store.getState().project.sequences).toHaveLength(3);
  });

  it("a surface edge edit turns the edge on for every selected surface", () => {
    const { store } = open(with_surfaces([
      { shape: { x: 0, y: 0, width: 1, height: 1 }, uv: { x: 0, y: 0, width: 0.6, height: 1 } },
      { shape: { x: 1, y: 0, width: 1, height: 1 }, uv: { x: 0.4, y: 0, width: 0.6, height: 1 } },
    ]));
    act(() => void store.setSurfaceSelection("s1"));
    act(() => void store.setSurfaceSelection("s2", "toggle"));
    for (const id of ["s1", "s2"]) act(() => void store.updateSurface(id, { blend: { ...surface_of(store, id).blend, right: { ...surface_of(store, id).blend.right, enabled: false } } }));
    expand("Surface Blend");
    expand("Right Edge");
    const before = store.getState().project.surfaces;
    fireEvent.change(screen.getByLabelText("Right Position"), { target: { value: "0.25" } });
    expect([surface_of(store, "s1").blend.right, surface_of(store, "s2").blend.right].map((edge) => [edge.enabled, edge.position])).toEqual([[true, 0.25], [true, 0.25]]);
    // one edit of the edit set, one undo step
    act(() => void store.undo());
    expect(store.getState().project.surfaces).toEqual(before);
  });

  it.each([
    {
      name: "writes the blends of overlapping source areas",
      second: { shape: { x: 1, y: 0, width: 1, height: 1 }, uv: { x: 0.4, y: 0, width: 0.6, height: 1 } },
      alerted: null,
    },
    {
      name: "alerts when the source areas only touch",
      second: { shape: { x: 1, y: 0, width: 1, height: 1 }, uv: { x: 0.6, y: 0, width: 0.4, height: 1 } },
      alerted: "No overlapping UV area found between the selected surfaces.",
    },
    {
      name: "alerts across different sources",
      second: { shape: { x: 1, y: 0, width: 1, height: 1 }, uv: { x: 0.4, y: 0, width: 0.6, height: 1 }, source: "other" },
      alerted: "Auto blend is only supported between surfaces sharing the same source sequence.",
    },
  ])("Auto Blend $name", ({ second, alerted }) => {
    const { store, alert } = open(with_surfaces([{ shape: { x: 0, y: 0, width: 1, height: 1 }, uv: { x: 0, y: 0, width: 0.6, height: 1 }, source: "main" }, second]));
    act(() => void store.setSurfaceSelection("s1"));
    expand("Surface Blend");
    const auto = screen.getByRole("button", { name: "Auto Blend" }) as HTMLButtonElement;
    expect(auto.disabled).toBe(true);
    act(() => void store.setSurfaceSelection("s2", "toggle"));
    const before = store.getState().project;
    fireEvent.click(auto);
    if (alerted) {
      expect(alert).toHaveBeenCalledWith(alerted);
      expect(store.getState().project).toBe(before);
    } else {
      expect(surface_of(store, "s1").blend).toMatchObject({ enabled: true, right: { enabled: true, topLength: 0.3333 } });
      expect(surface_of(store, "s2").blend).toMatchObject({ enabled: true, left: { enabled: true, topLength: 0.3333 } });
      // Pressed again on the blended pair: nothing to say, nothing written.
      const blended = store.getState().project;
      fireEvent.click(auto);
      expect(alert).not.toHaveBeenCalled();
      expect(store.getState().project).toBe(blended);
      act(() => void store.undo());
      expect(store.getState().project.surfaces).toEqual(before.surfaces);
    }
  });
});

it("shows nothing for other selections", () => {
  const { store } = open(with_outputs({ x: 0, y: 0, width: W, height: 1 }));
  act(() => void store.select({ type: "sequence", id: "main" }));
  expect(document.querySelector(".projection-controls")).toBeNull();
});
