// Hand-made project files through the road the editor takes to open one: the
// native read (load_project_file, answered here with the file's text, which
// the native test of the same files checks it answers), parsing, hydration,
// loadProject on a store that was in use, and saving again.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import { FakeHost, install_fake_host } from "../shell/fake_host";
import { invoke } from "../shell/host";
import { project_file_host } from "./host_bridge";
import type { FileMediaItem } from "./model";
import { hydrate_loaded_project, parse_project_document, project_document_text } from "./project_file";
import type { ProjectState } from "./state";
import { create_project_store, type ProjectStore } from "./store";
import { project_with, sequence_with, video_clip, video_item } from "./test_fixtures";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "project_files");
const fixture = (name: string) => readFileSync(join(fixtures, name), "utf8");

/** A store with a clipboard, history, a moved playhead and playback running. */
function store_in_use(): ProjectStore {
  const store = create_project_store();
  store.loadProject(project_with([sequence_with("used", [[video_clip("used-clip", "used-media", 0, 4)]])], [video_item("used-media")]));
  store.select({ type: "visualClip", id: "used-clip" });
  store.copySelected();
  store.addVideoLayer();
  store.undo();
  store.addAudioLayer();
  store.setCurrentTime(2.5);
  store.setIsPlaying(true);
  return store;
}

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  uninstall = undefined;
});

async function open_in_desktop(store: ProjectStore, name: string, existing: readonly string[]): Promise<void> {
  const host = new FakeHost()
    .on("load_project_file", (args) => readFileSync((args as { path: string }).path, "utf8"))
    .on("media_path_exists", (args) => existing.includes((args as { path: string }).path));
  uninstall = install_fake_host(host);
  await open(store, await invoke<string>("load_project_file", { path: name }));
}

async function open(store: ProjectStore, text: string): Promise<void> {
  const parsed = parse_project_document(text);
  if (!parsed.ok) throw new Error(parsed.error);
  store.loadProject(await hydrate_loaded_project(parsed.document, project_file_host()));
}

const item = (state: ProjectState, id: string) => state.project.mediaItems.find((m) => m.id === id) as FileMediaItem;

interface Case {
  name: string;
  saved: string;
  runtime: "desktop" | "browser";
  check?: (state: ProjectState) => void;
}

describe("opening a hand-made project file in a store in use and saving it", () => {
  it.each<Case>([
    {
      name: "sound_project.qiro",
      saved: "sound_project.qiro",
      runtime: "desktop",
      check: (state: ProjectState) => expect(item(state, "media-a").objectUrl).toBe("http://127.0.0.1:1/fake-token/%2Fshows%2Fa.mp4"),
    },
    { name: "nested_sequence_lengthened.qiro", saved: "nested_sequence_lengthened.saved.qiro", runtime: "desktop" },
    { name: "absent_fields.qiro", saved: "absent_fields.saved.qiro", runtime: "desktop" },
    {
      name: "hap_source_in_browser.qiro",
      saved: "hap_source_in_browser.qiro",
      runtime: "browser",
      check: (state: ProjectState) => expect(item(state, "media-hap")).toMatchObject({ nativeOptimizedKind: "hap", missing: true }),
    },
    {
      name: "missing_media.qiro",
      saved: "missing_media.qiro",
      runtime: "desktop",
      check: (state: ProjectState) => {
        expect(item(state, "media-gone").missing).toBe(true);
        expect("objectUrl" in item(state, "media-gone")).toBe(false);
      },
    },
  ])("$name in the $runtime", async ({ name, saved, runtime, check }) => {
    const store = store_in_use();
    if (runtime === "desktop") await open_in_desktop(store, join(fixtures, name), ["/shows/a.mp4", "/shows/hap.mov"]);
    else await open(store, fixture(name));
    const state = store.getState();
    expect(project_document_text(state.project)).toBe(fixture(saved));
    expect("clipboard" in state).toBe(false);
    expect([state.undoStack, state.redoStack, state.currentTime, state.isPlaying]).toEqual([[], [], 0, false]);
    check?.(state);
  });
});
