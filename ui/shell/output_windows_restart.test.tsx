// The editor loaded again after its web process died, while two output
// windows were open showing unsaved edits: it takes them back, showing the
// last saved show.
import { act, fireEvent, render } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { create_default_project } from "../project/factories";
import { TestHost, install_test_host } from "../host/test_host";
import { I18nProvider } from "../i18n/I18nProvider";
import { SPLASH_REMOVAL_DELAY_MS } from "../host/splash";
import { serialize_project_document } from "../project/project_file";
import { EditorApp } from "./EditorApp";

const LABELS = ["projection-output-0-0-1920x1080", "projection-output-1920-0-1920x1080"];
const lost = { ...create_default_project("Lost edits"), id: "lost-show" };
const saved = { ...create_default_project("Hall"), id: "hall-show" };

const host = new TestHost();
const posted: { type?: string; projectSnapshot?: { project?: { id?: string } }; nativeRenderEnabled?: boolean }[] = [];
// What had happened when the restarted editor's first message box came up (it holds the page).
let atAlert: { closes: string[]; shown: (string | undefined)[] } | null = null;
let uninstall = () => {};

beforeAll(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(BroadcastChannel.prototype, "postMessage").mockImplementation((message: unknown) => void posted.push(message as never));
  vi.spyOn(window, "alert").mockImplementation(() => {
    atAlert ??= {
      closes: host.callsOf("close_native_renderer").map((call) => (call.args as { windowLabel: string }).windowLabel),
      shown: posted.filter((m) => m.type === "full-snapshot").map((m) => m.projectSnapshot?.project?.id),
    };
  });
  localStorage.clear();
  localStorage.setItem("qiro.useNativeEngine", "1");
  localStorage.setItem("qiro.openOutputWindows", JSON.stringify(LABELS));
  localStorage.setItem("qiro.openProjectPath", JSON.stringify("/shows/hall.qiro"));
  localStorage.setItem("qiro.projectionOutput.v1", JSON.stringify({ revision: 9, type: "full-snapshot", projectSnapshot: { project: lost } }));
  const display = (x: number) => ({ id: `${x}:0:1920x1080`, name: `D${x}`, width: 1920, height: 1080, x, y: 0, scaleFactor: 1, isPrimary: x === 0 });
  host
    .on("get_displays", () => [display(0), display(1920)])
    .on("init_native_renderer", () => null)
    .on("close_native_renderer", () => null)
    .on("update_native_timeline", () => null)
    .on("get_native_diagnostics", () => ({}))
    .on("load_project_file", () => JSON.stringify(serialize_project_document(saved)))
    .on("close_projection_output_windows", () => LABELS);
  uninstall = install_test_host(host);
  window.history.replaceState(null, "", "/index.html?restarted=1");
  render(
    <I18nProvider>
      <EditorApp />
    </I18nProvider>,
  );
  await act(async () => {});
});
afterAll(async () => {
  uninstall();
  window.history.replaceState(null, "", "/");
  vi.restoreAllMocks();
  await new Promise((resolve) => setTimeout(resolve, SPLASH_REMOVAL_DELAY_MS + 20));
});

const output_button = () => document.querySelector<HTMLButtonElement>(".app-output-button");
const shown_in_storage = () => (JSON.parse(localStorage.getItem("qiro.projectionOutput.v1") ?? "{}") as (typeof posted)[number]).projectSnapshot?.project?.id;

describe("a restarted editor with output windows left open", () => {
  it("has the lost show off the windows and the engine's layers before its message box holds the page", () => {
    expect(atAlert).not.toBeNull();
    expect(atAlert!.closes).toEqual(expect.arrayContaining(LABELS));
    expect(atAlert!.shown.length).toBeGreaterThan(0);
    expect(atAlert!.shown).not.toContain("lost-show");
    // A window loaded later reads the stored snapshot: the lost show is gone from there as well.
    expect(shown_in_storage()).not.toBe("lost-show");
  });

  it("takes the windows back: the Output button says open, the saved show is drawn by the engine, and Output closes them", async () => {
    await vi.waitFor(() => expect(output_button()?.getAttribute("aria-pressed")).toBe("true"));
    const last = posted.filter((m) => m.type === "full-snapshot").at(-1)!;
    expect([last.projectSnapshot?.project?.id, last.nativeRenderEnabled]).toEqual(["hall-show", true]);
    const inits = () => host.callsOf("init_native_renderer").map((call) => (call.args as { windowLabel: string }).windowLabel);
    await vi.waitFor(() => expect(inits()).toEqual(expect.arrayContaining(LABELS)));
    expect(JSON.parse(localStorage.getItem("qiro.openOutputWindows")!)).toEqual(LABELS);
    await vi.waitFor(() => expect(output_button()!.disabled).toBe(false));
    fireEvent.click(output_button()!);
    await vi.waitFor(() => expect(host.callsOf("close_projection_output_windows")).toHaveLength(1));
    await vi.waitFor(() => expect(output_button()!.getAttribute("aria-pressed")).toBe("false"));
    expect(JSON.parse(localStorage.getItem("qiro.openOutputWindows")!)).toEqual([]);
  });
});
