import { describe, expect, it } from "vitest";
import { create_output, create_surface } from "../project/factories";
import type { Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { create_project_store } from "../project/store";
import { project_with, sequence_with } from "../project/test_fixtures";
import { rect_to_quad } from "../project/geometry";
import { resolve_edit_target } from "./quad_edit";
import { corner_session, crop_quads, group_quads, group_session, stage_actions_of, target_quads, type SessionContext } from "./stage_sessions";

const wide = { minX: -100, maxX: 100, minY: -100, maxY: 100 };

function editing(project: Project) {
  const store = create_project_store(create_initial_state());
  store.loadProject(project);
  const ctx = (extra: Partial<SessionContext> = {}): SessionContext => {
    const { project } = store.getState();
    return { actions: stage_actions_of(store), sequence: project.sequences[0]!, surfaces: project.surfaces, outputs: project.outputs, mode: "surface", clamp: wide, snapEnabled: true, viewScale: 100, ...extra };
  };
  return { store, ctx };
}

function two_surfaces_and_an_output(): Project {
  const base = project_with([sequence_with("s", [[]])], [], false);
  const a = { ...create_surface(base, { x: 0, y: 0, width: 1, height: 1 }, "s"), id: "a" };
  const b = { ...create_surface(base, { x: 3, y: 0, width: 1, height: 1 }, "s"), id: "b" };
  const output = { ...create_output(base), id: "o", transform: rect_to_quad({ x: 1.5, y: 2, width: 1, height: 1 }) };
  return { ...base, surfaces: [a, b], outputs: [output] };
}

describe("stage sessions through the store", () => {
  it("previews a snapped corner drag on every move and records one entry at the commit", () => {
    const { store, ctx } = editing(two_surfaces_and_an_output());
    const start = store.getState().project;
    const target = resolve_edit_target(start.sequences[0], start.surfaces, { type: "projectionTarget", id: "a" }, [], start.sequences, "surface", start.outputs, []);
    const drag = corner_session(ctx(), target_quads(ctx(), target!), {
      corner: "bottomRight", moving: ["bottomRight"], mode: "free", press: { x: 1, y: 1 }, isOutput: false, snappingSurfaceId: "a",
    });
    drag.update({ x: 1.2, y: 1.3 }, false);
    expect(store.getState().project.surfaces[0]!.outputTransform.bottomRight).toEqual({ x: 1.2, y: 1.3 });
    // 8 px from the output's top-left corner at 100 px per unit: it lands on it.
    drag.update({ x: 1.44, y: 1.95 }, false);
    expect(store.getState().project.surfaces[0]!.outputTransform.bottomRight).toEqual({ x: 1.5, y: 2 });
    expect(store.getState().undoStack).toHaveLength(0);
    drag.commit();
    expect(store.getState().undoStack).toHaveLength(1);
    store.undo();
    expect(store.getState().project.surfaces).toEqual(start.surfaces);
  });

  it("moves the same corner of every edited source area in crop mode, stored in the unit square", () => {
    const { store, ctx } = editing(two_surfaces_and_an_output());
    const crop = ctx({ mode: "crop" });
    const edited = crop_quads(crop, crop.surfaces);
    const drag = corner_session(crop, edited, { corner: "topLeft", moving: ["topLeft"], mode: "free", press: { x: 0, y: 0 }, isOutput: false, snappingSurfaceId: null });
    drag.update({ x: 16 / 9 / 4, y: 0.5 }, true); // fine: a third of the movement
    drag.commit();
    const [a, b] = store.getState().project.surfaces;
    expect(a!.sourceUv.topLeft.x).toBeCloseTo(1 / 12, 6);
    expect(a!.sourceUv.topLeft.y).toBeCloseTo(1 / 6, 6);
    expect(b!.sourceUv.topLeft).toEqual(a!.sourceUv.topLeft);
    expect(a!.sourceUv.bottomRight).toEqual({ x: 1, y: 1 });
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("moves a surface group as one, its corners snapping to a surface outside it", () => {
    const base = two_surfaces_and_an_output();
    const c = { ...create_surface(base, { x: 0, y: 5, width: 1, height: 1 }, "s"), id: "c" };
    const { store, ctx } = editing({ ...base, surfaces: [...base.surfaces, c] });
    const { project } = store.getState();
    const members = ["a", "b"].map((id) => resolve_edit_target(project.sequences[0], project.surfaces, { type: "projectionTarget", id }, [], project.sequences, "surface", project.outputs, [])!);
    const drag = group_session(ctx(), group_quads(ctx(), members), "move", { x: 2, y: 0.5 }, ["a", "b"]);
    drag.update({ x: 2.03, y: 4.46 }, false); // a's bottom-left comes within 5 px of c's top-left
    drag.commit();
    const [a, b] = store.getState().project.surfaces;
    expect(a!.outputTransform.bottomLeft).toEqual({ x: 0, y: 5 });
    expect(b!.outputTransform.topLeft).toEqual({ x: 3, y: 4 });
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("records nothing for a press that never moved, and a cancel puts the start back", () => {
    const { store, ctx } = editing(two_surfaces_and_an_output());
    const start = store.getState().project;
    const target = resolve_edit_target(start.sequences[0], start.surfaces, { type: "output", id: "o" }, [], start.sequences, "surface", start.outputs, []);
    const still = corner_session(ctx(), target_quads(ctx(), target!), { corner: "topLeft", moving: ["topLeft"], mode: "free", press: { x: 1.5, y: 2 }, isOutput: true, snappingSurfaceId: null });
    still.commit();
    expect(store.getState().undoStack).toHaveLength(0);
    const moved = corner_session(ctx(), target_quads(ctx(), target!), { corner: "topLeft", moving: ["topLeft"], mode: "free", press: { x: 1.5, y: 2 }, isOutput: true, snappingSurfaceId: null });
    moved.update({ x: 1, y: 1 }, false);
    expect(store.getState().project.outputs[0]!.transform).toEqual(rect_to_quad({ x: 1, y: 1, width: 1.5, height: 2 }));
    store.cancelDrag();
    expect(store.getState().project).toEqual(start);
    expect(store.getState().undoStack).toHaveLength(0);
  });
});
