import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { rect_to_quad, type Rect } from "../project/geometry";
import { create_output, create_surface } from "../project/factories";
import type { Output } from "../project/model";
import { SurfaceThumbnail } from "./SurfaceThumbnail";

afterEach(cleanup);

const output = (name: string, rect: Rect, enabled = true): Output => ({ ...create_output({ outputs: [] }), name, enabled, transform: rect_to_quad(rect) });
const surface = { ...create_surface({ surfaces: [] }, { x: 2, y: 0, width: 1, height: 1 }), name: "Wall" };

it.each([
  { outputs: [output("A", { x: 0, y: 0, width: 2, height: 1 }), output("B", { x: 1.5, y: 0, width: 2, height: 1 }, false), output("", { x: 2.5, y: 0, width: 2, height: 1 })], title: "Output 3" },
  { outputs: [output("A", { x: 0, y: 0, width: 2, height: 1 })], title: "Off output" },
])("is titled $title", ({ outputs, title }) => {
  const { container } = render(<SurfaceThumbnail surface={surface} outputs={outputs} selected={false} state={undefined} />);
  expect(container.querySelector(".surface-thumb")!.getAttribute("title")).toBe(title);
});

it.each([
  { state: undefined, text: "Loading", image: false },
  { state: { status: "pending" as const }, text: "Loading", image: false },
  { state: { status: "failed" as const, dataUrl: "data:image/jpeg;base64,AA" }, text: "No previewfailed", image: false },
  { state: { status: "ready" as const, dataUrl: "data:image/jpeg;base64,AA" }, text: "", image: true },
])("shows $text for $state.status", ({ state, text, image }) => {
  const { container } = render(<SurfaceThumbnail surface={surface} outputs={[]} selected state={state} />);
  const thumb = container.querySelector(".surface-thumb")!;
  expect([thumb.className, thumb.textContent, thumb.querySelector(".surface-thumb-image") !== null]).toEqual(["surface-thumb selected", text, image]);
  expect(thumb.querySelector("polygon")!.getAttribute("points")).toBe("49,7 143,7 143,101 49,101");
});
