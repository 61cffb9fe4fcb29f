import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_default_project } from "../project/factories";
import type { FileMediaItem } from "../project/model";
import { project_document_text } from "../project/project_file";
import { video_item } from "../project/test_fixtures";
import { create_project_store, type ProjectStore } from "../project/store";
import { create_initial_state } from "../project/state";
import { create_frame_store, create_initial_frame_state, type FrameStore } from "./frame_store";
import { TestHost, install_test_host } from "../host/test_host";
import { translator } from "../i18n/translate";
import { create_native_action_runner } from "../host/native_action";
import type { UnsavedChangesAnswer } from "./frame_store";
import { create_project_file_commands, with_project_extension, type ProjectFileContext } from "./project_files";
import { create_saved_state } from "./saved_state";
import { read_recent_projects } from "./recent_projects";

// A project the user has worked on: named, with a clip selected and an undo entry.
function store_in_use(): ProjectStore {
  const store = create_project_store(create_initial_state());
  store.loadProject(create_default_project("Current Show"));
  const sequence = store.getState().project.sequences[0]!;
  store.addVideoLayer();
  store.select({ type: "sequence", id: sequence.id });
  return store;
}

function saved_text(name: string): string {
  return project_document_text(create_default_project(name));
}

interface Harness {
  host: TestHost;
  store: ProjectStore;
  frame: FrameStore;
  alerts: string[];
  files: ReturnType<typeof create_project_file_commands>;
  context: ProjectFileContext;
}

function harness(options: { host?: boolean; confirm?: boolean; prompt?: string | null; unsaved?: UnsavedChangesAnswer } = {}): Harness {
  const host = new TestHost();
  if (options.host !== false) uninstall = install_test_host(host);
  const store = store_in_use();
  const frame = create_frame_store(create_initial_frame_state(options.host !== false));
  const alerts: string[] = [];
  const { run_native_action } = create_native_action_runner({ timeoutMessage: () => "Native action timed out.", alert: (m) => alerts.push(m) });
  const context: ProjectFileContext = {
    store,
    frame,
    t: () => translator("en"),
    run_native_action,
    alert: (text) => alerts.push(text),
    confirm: () => options.confirm ?? true,
    prompt: () => (options.prompt === undefined ? null : options.prompt),
    reset_proxy_work: vi.fn(),
    presetMedia: { remembered: () => [], remember: vi.fn() },
    analyze_preset_media: vi.fn(async () => []),
    project_file_input: () => null,
    saved: create_saved_state(store.getState().project),
    ask_unsaved_changes: vi.fn(async () => options.unsaved ?? "cancel"),
  };
  return { host, store, frame, alerts, files: create_project_file_commands(context), context };
}

let uninstall: () => void = () => {};
beforeEach(() => localStorage.clear());
afterEach(() => {
  uninstall();
  uninstall = () => {};
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("with_project_extension", () => {
  it.each([
    ["show", "show.qiro"],
    ["my show", "my show.qiro"],
    ["show.qiro", "show.qiro"],
    ["Show.QIRO", "Show.QIRO"],
    ["show.json", "show.json.qiro"],
    ["/home/a/show", "/home/a/show.qiro"],
  ])("%j -> %j", (name, expected) => expect(with_project_extension(name)).toBe(expected));
});

describe("opening", () => {
  it("opens a file through the dialog, installs it and remembers it", async () => {
    const { host, store, frame, files } = harness();
    host.openAnswer = "/shows/Hall.QIRO";
    host.on("load_project_file", () => saved_text("Hall Show")).on("media_path_exists", () => true);
    store.setCurrentTime(3);
    await files.open_project_dialog();
    expect(host.windowCalls[0]).toBe('open {"multiple":false,"filters":[{"name":"QIRO Project","extensions":["qiro","json"]}]}');
    expect(host.callsOf("load_project_file")[0]!.args).toEqual({ path: "/shows/Hall.QIRO" });
    const state = store.getState();
    expect(state.project.name).toBe("Hall Show");
    expect(state.undoStack).toEqual([]);
    expect(state.currentTime).toBe(0);
    expect(frame.getState().currentProjectPath).toBe("/shows/Hall.QIRO");
    expect(frame.getState().recentProjects.map((e) => [e.id, e.name])).toEqual([["/shows/Hall.QIRO", "Hall"]]);
    expect(read_recent_projects().map((e) => e.name)).toEqual(["Hall"]);
  });

  it("opens the hand-made fixture that the program's own test opens", async () => {
    const { host, store, files } = harness();
    const text = readFileSync(join(__dirname, "../../tests/fixtures/editor/hand_made.qiro"), "utf8");
    host.on("load_project_file", () => text).on("media_path_exists", () => true);
    await files.open_project_path("/shows/hand made.qiro");
    const { project } = store.getState();
    expect(project.name).toBe("Hand Made Show");
    expect(project.surfaces.map((s) => s.name)).toEqual(["Left Wall"]);
    expect(project.activeSequenceId).toBe("sequence-hall-wall");
  });

  it.each([
    ["a file that is not JSON", "not a project {", "Project file is not valid JSON."],
    ["a project of another schema version", JSON.stringify({ schemaVersion: 2, project: {} }), "Project file schema is not supported."],
    ["JSON that is no project", "[1, 2, 3]", "Project file schema is not supported."],
  ])("shows the loader's text for %s and keeps the current project, its history and selection", async (_, text, message) => {
    const { host, store, frame, alerts, files } = harness();
    host.openAnswer = "/shows/bad.qiro";
    host.on("load_project_file", () => text);
    const before = store.getState();
    await files.open_project_dialog();
    expect(alerts).toEqual([message]);
    expect(store.getState()).toBe(before);
    expect(frame.getState().currentProjectPath).toBeNull();
    expect(frame.getState().recentProjects).toEqual([]);
  });

  it("a file the reader accepts but that fails inside is refused with the loader's text, not the internal one", async () => {
    const { host, store, frame, alerts, files } = harness({ unsaved: "discard" });
    const revoked: string[] = [];
    URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
    store.importMediaItems([video_item("current", { objectUrl: "blob:current" })], { selectImported: false });
    store.loadProject = () => {
      throw new TypeError("null is not an object (evaluating 'e.clips')");
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    host.openAnswer = "/shows/broken.qiro";
    host.on("load_project_file", () => saved_text("Broken")).on("media_path_exists", () => true);
    const before = store.getState();
    await files.open_project_dialog();
    expect(alerts).toEqual(["Project file could not be loaded."]);
    expect(store.getState()).toBe(before);
    expect(revoked).toEqual([]);
    expect(frame.getState().currentProjectPath).toBeNull();
    expect(frame.getState().recentProjects).toEqual([]);
  });

  it("shows the system's text when the file cannot be read, and a cancelled dialog does nothing", async () => {
    const { host, store, alerts, files } = harness();
    host.openAnswer = "/gone.qiro";
    host.on("load_project_file", () => {
      throw "No such file or directory (os error 2)";
    });
    const before = store.getState();
    await files.open_project_dialog();
    expect(alerts).toEqual(["No such file or directory (os error 2)"]);
    host.openAnswer = null;
    await files.open_project_dialog();
    expect(host.callsOf("load_project_file")).toHaveLength(1);
    expect(store.getState()).toBe(before);
  });

  it("a file of random bytes is told as not a QIRO project, with the host's text as its detail", async () => {
    const { host, store, alerts, files } = harness();
    host.openAnswer = "/noise.qiro";
    host.on("load_project_file", () => {
      throw "stream did not contain valid UTF-8";
    });
    const before = store.getState();
    await files.open_project_dialog();
    expect(alerts).toEqual(["This file is not a QIRO project.\n\nDetails: stream did not contain valid UTF-8"]);
    expect(store.getState()).toBe(before);
  });

  it("does not time out while the open dialog is up, and the runner is free again afterwards", async () => {
    vi.useFakeTimers();
    const { host, alerts, files, store } = harness();
    let answer: (path: string) => void = () => {};
    host.dialog.open = () => new Promise((resolve) => (answer = resolve));
    host.on("load_project_file", () => saved_text("Late Show")).on("media_path_exists", () => true);
    const opening = files.open_project_dialog();
    await vi.advanceTimersByTimeAsync(120000);
    expect(alerts).toEqual([]);
    answer("/shows/late.qiro");
    await vi.advanceTimersByTimeAsync(0);
    await opening;
    expect(alerts).toEqual([]);
    expect(store.getState().project.name).toBe("Late Show");
  });

  it("a recent entry that fails is dropped from the list with the reason shown", async () => {
    const { host, frame, alerts, files } = harness();
    host.on("load_project_file", () => {
      throw "No such file or directory (os error 2)";
    });
    frame.setRecentProjects([
      { id: "/a.qiro", name: "a", path: "/a.qiro", updatedAt: 2 },
      { id: "/b.qiro", name: "b", path: "/b.qiro", updatedAt: 1 },
    ]);
    await files.open_recent_project(frame.getState().recentProjects[0]!);
    expect(alerts).toEqual(["No such file or directory (os error 2)"]);
    expect(frame.getState().recentProjects.map((e) => e.id)).toEqual(["/b.qiro"]);
    await files.open_recent_project({ id: "x", name: "x", updatedAt: 0 });
    expect(host.callsOf("load_project_file")).toHaveLength(1);
  });

  it("in a browser opens a chosen file without a path and remembers it by name", async () => {
    const { store, frame, files } = harness({ host: false });
    await files.open_project_from_file(new File([saved_text("Web Show")], "show.json"));
    expect(store.getState().project.name).toBe("Web Show");
    expect(frame.getState().currentProjectPath).toBeNull();
    expect(frame.getState().recentProjects.map((e) => [e.id, e.name, e.path])).toEqual([["show.json", "show.json", undefined]]);
  });
});

describe("saving", () => {
  it("Save asks once, then writes to that path; Save As always asks, proposing the path", async () => {
    const { host, frame, files } = harness();
    const writes: unknown[] = [];
    host.on("save_project_file", (args) => writes.push(args)).on("media_path_exists", () => false);
    host.saveAnswer = "/shows/Current Show.qiro";
    await files.save_current_project(false);
    await files.save_current_project(false);
    host.saveAnswer = "/shows/copy.qiro";
    await files.save_current_project(true);
    expect(host.windowCalls).toEqual([
      'save {"defaultPath":"Current Show.qiro","filters":[{"name":"QIRO Project","extensions":["qiro"]}]}',
      'save {"defaultPath":"/shows/Current Show.qiro","filters":[{"name":"QIRO Project","extensions":["qiro"]}]}',
    ]);
    expect(writes.map((w) => (w as { path: string }).path)).toEqual(["/shows/Current Show.qiro", "/shows/Current Show.qiro", "/shows/copy.qiro"]);
    const contents = (writes[0] as { contents: string }).contents;
    expect(contents.endsWith("}")).toBe(true);
    expect(contents.split("\n")[1]).toBe('  "schemaVersion": 1,');
    expect(frame.getState().currentProjectPath).toBe("/shows/copy.qiro");
    expect(frame.getState().recentProjects.map((e) => e.name)).toEqual(["copy", "Current Show"]);
  });

  it("adds .qiro to a bare name from the save dialog, and asks before replacing that file", async () => {
    const { host, frame, files } = harness({ confirm: false });
    const writes: string[] = [];
    host.on("save_project_file", (args) => writes.push((args as { path: string }).path));
    host.on("media_path_exists", (args) => (args as { path: string }).path === "/shows/old.qiro");
    host.saveAnswer = "/shows/new show";
    await files.save_current_project(true);
    host.saveAnswer = "/shows/old";
    await files.save_current_project(true);
    expect(writes).toEqual(["/shows/new show.qiro"]);
    expect(frame.getState().currentProjectPath).toBe("/shows/new show.qiro");
  });

  it("reports a failed write with the path and the system's text, and changes neither path nor recent list", async () => {
    const { host, frame, alerts, files } = harness();
    host.saveAnswer = "/readonly/show.qiro";
    host.on("save_project_file", () => {
      throw "Permission denied (os error 13)";
    });
    await files.save_current_project(false);
    expect(alerts).toEqual(["The project could not be saved to /readonly/show.qiro: Permission denied (os error 13)"]);
    expect(frame.getState().currentProjectPath).toBeNull();
    expect(frame.getState().recentProjects).toEqual([]);
    expect(read_recent_projects()).toEqual([]);
  });

  it("a cancelled save dialog changes nothing", async () => {
    const { host, frame, files } = harness();
    host.saveAnswer = null;
    await files.save_current_project(false);
    expect(host.callsOf("save_project_file")).toEqual([]);
    expect(frame.getState().recentProjects).toEqual([]);
  });

  it.each([
    [false, undefined, "Current Show.qiro"],
    [true, "my show", "my show.qiro"],
    [true, "mine.qiro", "mine.qiro"],
  ])("in a browser downloads (save as %s, answer %j) as %j", async (saveAs, answer, fileName) => {
    const { frame, files } = harness({ host: false, prompt: answer });
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    URL.createObjectURL = vi.fn(() => "blob:project");
    URL.revokeObjectURL = vi.fn();
    await files.save_current_project(saveAs);
    expect(clicked).toEqual([fileName]);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:project");
    expect(document.querySelector("a[download]")).toBeNull();
    expect(frame.getState().currentProjectPath).toBeNull();
    expect(frame.getState().recentProjects.map((e) => [e.name, e.path])).toEqual([[fileName.replace(/\.qiro$/, ""), undefined]]);
  });

  it("in a browser a cancelled Save As prompt downloads nothing", async () => {
    const { frame, files } = harness({ host: false, prompt: null });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    await files.save_current_project(true);
    expect(click).not.toHaveBeenCalled();
    expect(frame.getState().recentProjects).toEqual([]);
  });
});

describe("new project", () => {
  it("Start empty gives the default project, clears the path, keeps the recent list and closes the dialog", async () => {
    const { store, frame, files, context } = harness();
    frame.setCurrentProjectPath("/shows/a.qiro");
    frame.setRecentProjects([{ id: "/shows/a.qiro", name: "a", path: "/shows/a.qiro", updatedAt: 1 }]);
    frame.setNewProjectOpen(true);
    await files.new_project(false);
    const state = store.getState();
    expect(state.project.name).toBe("Untitled QIRO Project");
    expect(state.project.surfaces).toHaveLength(1);
    expect(state.undoStack).toEqual([]);
    expect(frame.getState()).toMatchObject({ currentProjectPath: null, newProjectOpen: false });
    expect(frame.getState().recentProjects).toHaveLength(1);
    expect(context.reset_proxy_work).toHaveBeenCalledOnce();
  });

  it("Start with preset lists the presets when none are remembered and imports them unselected", async () => {
    const { host, store, files, context } = harness();
    const list = [{ path: "/res/preset-media/a.mp4", folder: "Preset" }];
    host.on("list_preset_media", () => list);
    context.analyze_preset_media = vi.fn(async () => [video_item("preset-a", { name: "a.mp4", path: list[0]!.path })]);
    await files.new_project(true);
    expect(context.presetMedia.remember).toHaveBeenCalledWith(list);
    expect(context.analyze_preset_media).toHaveBeenCalledWith(list);
    const state = store.getState();
    expect(state.project.name).toBe("Preset Media Project");
    expect(state.project.mediaItems.map((m) => m.name)).toEqual(["a.mp4"]);
    expect(state.selectedMediaItemIds).toEqual([]);
    // The presets arriving are nobody's edit: the new project has nothing to lose.
    expect(files.has_unsaved_changes()).toBe(false);
  });
});

describe("unsaved changes", () => {
  const edit = (store: ProjectStore) => store.addVideoLayer();

  it("a saved or just opened project asks nothing; an edit asks, and undoing it back asks nothing again", async () => {
    const { host, store, files, context } = harness();
    host.on("save_project_file", () => null).on("media_path_exists", () => false).on("load_project_file", () => saved_text("Hall"));
    expect(files.has_unsaved_changes()).toBe(false);
    edit(store);
    expect(files.has_unsaved_changes()).toBe(true);
    store.undo();
    expect(files.has_unsaved_changes()).toBe(false);
    // Looking at another sequence is no change of the show.
    store.createSequenceAsset({ name: "B", width: 1920, height: 1080, fps: 30 });
    host.saveAnswer = "/shows/show.qiro";
    expect(await files.save_current_project(false)).toBe(true);
    store.openSequence(store.getState().project.sequences[0]!.id);
    expect(files.has_unsaved_changes()).toBe(false);
    await files.open_project_path("/shows/hall.qiro");
    expect(files.has_unsaved_changes()).toBe(false);
    expect(context.ask_unsaved_changes).not.toHaveBeenCalled();
  });

  it.each<[UnsavedChangesAnswer, string, number]>([
    ["cancel", "Current Show", 0],
    ["discard", "Hall", 0],
    ["save", "Hall", 1],
  ])("Open asks first: %s leaves %s open, after %i writes", async (answer, opened, writes) => {
    const { host, store, files, context } = harness({ unsaved: answer });
    host.openAnswer = "/shows/hall.qiro";
    host.on("load_project_file", () => saved_text("Hall")).on("media_path_exists", () => true).on("save_project_file", () => null);
    host.saveAnswer = "/shows/current.qiro";
    edit(store);
    await files.open_project_dialog();
    expect(context.ask_unsaved_changes).toHaveBeenCalledWith("Current Show");
    expect(store.getState().project.name).toBe(opened);
    expect(host.callsOf("save_project_file")).toHaveLength(writes);
    expect(host.windowCalls.filter((call) => call.startsWith("open"))).toHaveLength(answer === "cancel" ? 0 : 1);
  });

  it("Save chosen but the save dialog cancelled or the write failed keeps the project; New Project asks too", async () => {
    const { host, store, files, alerts } = harness({ unsaved: "save" });
    host.on("media_path_exists", () => false).on("save_project_file", () => {
      throw "No space left on device (os error 28)";
    });
    edit(store);
    const edited = store.getState().project;
    host.saveAnswer = null;
    await files.new_project(false);
    host.saveAnswer = "/shows/current.qiro";
    await files.new_project(false);
    expect(store.getState().project).toBe(edited);
    expect(alerts).toEqual(["The project could not be saved to /shows/current.qiro: No space left on device (os error 28)"]);
  });
});

// Hand-made files opened into a store that was in use (a clipboard, history,
// a moved playhead, playback running) and saved again: the saved text must be
// the expected one to the letter. The program's native test of the same files
// checks that load_project_file hands over each file's text unchanged.
describe("hand-made project files, opened and saved again", () => {
  const fixtures = join(__dirname, "../../tests/fixtures/project_files");
  const fixture = (name: string) => readFileSync(join(fixtures, name), "utf8");
  const item = (store: ProjectStore, id: string) => store.getState().project.mediaItems.find((m) => m.id === id) as FileMediaItem;

  function put_to_use(store: ProjectStore): void {
    const clip = store.getState().project.sequences[0]!.videoLayers[0]!.clips[0]!;
    store.select({ type: "visualClip", id: clip.id });
    store.copySelected();
    store.setCurrentTime(2.5);
    store.setIsPlaying(true);
  }

  async function open_and_save_in_desktop(name: string): Promise<{ store: ProjectStore; saved: string }> {
    const { host, store, files } = harness();
    put_to_use(store);
    const writes: string[] = [];
    host
      .on("load_project_file", (args) => readFileSync((args as { path: string }).path, "utf8"))
      .on("media_path_exists", (args) => (args as { path: string }).path === "/shows/a.mp4")
      .on("save_project_file", (args) => writes.push((args as { contents: string }).contents));
    await files.open_project_path(join(fixtures, name));
    await files.save_current_project(false);
    return { store, saved: writes[0]! };
  }

  async function open_and_save_in_browser(name: string): Promise<{ store: ProjectStore; saved: string }> {
    const { store, files } = harness({ host: false });
    put_to_use(store);
    const downloads: Blob[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    URL.createObjectURL = vi.fn((blob: Blob) => (downloads.push(blob), "blob:project"));
    URL.revokeObjectURL = vi.fn();
    await files.open_project_from_file(new File([fixture(name)], name));
    await files.save_current_project(false);
    return { store, saved: await downloads[0]!.text() };
  }

  it.each<{ name: string; saved?: string; browser?: true; check?: (store: ProjectStore) => void }>([
    // The clipboard of the project before is gone: Paste has nothing to insert.
    { name: "sound_project.qiro", check: (store) => expect(item(store, "media-a").objectUrl).toMatch(/^http:/) },
    // The nested clip takes its sequence's new length before fades are limited; the fades of other clips stay as stored.
    { name: "nested_sequence_lengthened.qiro", saved: "nested_sequence_lengthened.saved.qiro" },
    // A clip without opacity and an output without enabled stay so; a surface gets its enabled.
    { name: "absent_fields.qiro", saved: "absent_fields.saved.qiro" },
    // Without the desktop nothing says whether the HAP source is there: its kind is kept.
    { name: "hap_source_in_browser.qiro", browser: true, check: (store) => expect(item(store, "media-hap")).toMatchObject({ nativeOptimizedKind: "hap", missing: true }) },
    { name: "missing_media.qiro", check: (store) => expect("objectUrl" in item(store, "media-gone")).toBe(false) },
    // Null entries among outputs, surfaces, layers and clips are dropped; what is left, a ready bake included, stays.
    { name: "null_entries.qiro", saved: "null_entries.saved.qiro" },
  ])("$name", async ({ name, saved, browser, check }) => {
    const { store, saved: text } = browser ? await open_and_save_in_browser(name) : await open_and_save_in_desktop(name);
    expect(text).toBe(fixture(saved ?? name));
    const state = store.getState();
    expect("clipboard" in state).toBe(false);
    expect([state.undoStack, state.redoStack, state.currentTime, state.isPlaying]).toEqual([[], [], 0, false]);
    check?.(store);
  });
});
