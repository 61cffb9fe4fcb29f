// Mutated project files through the editor's own open command: byte flips,
// truncations, type swaps, nulls and huge numbers, from a fixed seed over the
// hand-made fixtures. Each file is either refused with one of the reader's
// own texts, or it loads into a project that every editor view can work
// with and that saves and opens again unchanged.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { bake_check_sequence, bake_status_label, resolve_baked_output } from "../bake_rules/baked_output";
import { build_surface_render_plans } from "../preview/render_plans";
import { create_default_project } from "../project/factories";
import { build_native_timeline_state } from "../project/native_timeline";
import {
  hydrate_projection_snapshot,
  NOT_JSON_ERROR,
  project_document_text,
  serialize_project_document,
  UNSUPPORTED_SCHEMA_ERROR,
} from "../project/project_file";
import { all_surface_extent, sequence_timeline_extent } from "../project/sequence_ranges";
import { create_project_store } from "../project/store";
import { surface_thumbnail_signature } from "../projection/surface_thumbnails";
import { create_frame_store, create_initial_frame_state } from "./frame_store";
import { TestHost, install_test_host } from "../host/test_host";
import { translator } from "../i18n/translate";
import { create_native_action_runner, type RunNativeAction } from "../host/native_action";
import { create_project_file_commands } from "./project_files";
import { create_saved_state } from "./saved_state";

const FIXTURES = join(__dirname, "../../tests/fixtures/project_files");
const FILES = readdirSync(FIXTURES).filter((name) => name.endsWith(".qiro")).sort();
const MUTATIONS_PER_CASE = 60;

type Path = (string | number)[];
type Random = () => number;

// A small deterministic generator (mulberry32), so a failure names its seed.
function random_from(seed: number): Random {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const pick = <T,>(random: Random, list: readonly T[]): T => list[Math.floor(random() * list.length)]!;

// Every position in a JSON value, with the value found there.
function positions(value: unknown, path: Path = [], out: { path: Path; value: unknown }[] = []) {
  out.push({ path, value });
  if (value !== null && typeof value === "object") {
    for (const [key, child] of Object.entries(value)) positions(child, [...path, Array.isArray(value) ? Number(key) : key], out);
  }
  return out;
}

function replaced(root: unknown, path: Path, value: unknown): unknown {
  if (path.length === 0) return value;
  let parent = root as Record<string | number, unknown>;
  for (const key of path.slice(0, -1)) parent = parent[key] as Record<string | number, unknown>;
  parent[path[path.length - 1]!] = value;
  return root;
}

const HUGE = [1e308, -1e308, 1.7976931348623157e308, 1e21, -1e21, 2 ** 53, 2 ** 64, 5e-324, -0];

function type_swap(value: unknown, random: Random): unknown {
  if (typeof value === "number") return pick(random, [String(value), null, true, [value], { value }]);
  if (typeof value === "string") return pick(random, [0, null, false, [value], { value }, value.repeat(64)]);
  if (typeof value === "boolean") return pick(random, [0, 1, "true", null, [value]]);
  if (Array.isArray(value)) return pick(random, [{}, "list", 0, null, [value], Object.fromEntries(value.entries())]);
  if (value !== null && typeof value === "object") return pick(random, [[], "record", 0, null, [value], Object.values(value)]);
  return pick(random, [0, "", {}, []]);
}

const MUTATIONS: Record<string, (text: string, random: Random) => string> = {
  "byte flip": (text, random) => {
    const bytes = new TextEncoder().encode(text);
    for (let flips = 1 + Math.floor(random() * 3); flips > 0; flips -= 1) {
      bytes[Math.floor(random() * bytes.length)]! ^= 1 << Math.floor(random() * 8);
    }
    return new TextDecoder().decode(bytes);
  },
  truncation: (text, random) => text.slice(0, Math.floor(random() * text.length)),
  "type swap": (text, random) => {
    const document = JSON.parse(text) as unknown;
    const { path, value } = pick(random, positions(document));
    return JSON.stringify(replaced(document, path, type_swap(value, random)));
  },
  // Mostly list entries (outputs, surfaces, layers, clips, ...), sometimes any field.
  null: (text, random) => {
    const document = JSON.parse(text) as unknown;
    const all = positions(document).filter(({ path }) => path.length > 0);
    const entries = all.filter(({ path }) => typeof path[path.length - 1] === "number");
    const { path } = pick(random, random() < 0.7 && entries.length > 0 ? entries : all);
    return JSON.stringify(replaced(document, path, null));
  },
  "huge number": (text, random) => {
    const document = JSON.parse(text) as unknown;
    const numbers = positions(document).filter(({ value }) => typeof value === "number");
    for (let count = 1 + Math.floor(random() * 3); count > 0; count -= 1) {
      replaced(document, pick(random, numbers).path, pick(random, HUGE));
    }
    return JSON.stringify(document);
  },
};

// What the editor's views compute from a loaded project right away.
async function use_in_every_view(project: ReturnType<typeof create_default_project>): Promise<void> {
  for (const sequence of project.sequences) {
    for (const time of [0, 1.5, 1e9]) {
      build_native_timeline_state(project, sequence, time, true, { preference: "hap", createCanvas: () => null });
      sequence_timeline_extent(sequence, time);
      build_surface_render_plans(project.surfaces, project.sequences, sequence, time);
    }
  }
  all_surface_extent(project, 0);
  for (const output of project.outputs) {
    const sequence = bake_check_sequence(project, output);
    if (sequence) resolve_baked_output(output, sequence, output.renderQuality ?? "full", project);
    bake_status_label(output.bake);
  }
  for (const surface of project.surfaces) surface_thumbnail_signature(project, surface);
  await hydrate_projection_snapshot({ projectSnapshot: serialize_project_document(project) }, {
    runtimeAvailable: true,
    mediaPathExists: async () => true,
    assetUrlOfPath: (path) => `http://assets/${path}`,
  });
}

const host = new TestHost();
let uninstall = () => {};
let texts: Map<string, string>;
beforeAll(() => {
  uninstall = install_test_host(host);
  host.on("media_path_exists", () => true).on("load_project_file", (args) => texts.get((args as { path: string }).path));
  // The loader's own console line for a file that fails inside would only repeat the failed expectation.
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterAll(() => {
  uninstall();
  vi.restoreAllMocks();
});

async function open(text: string): Promise<{ alerts: string[]; project: ReturnType<typeof create_default_project> | null }> {
  const store = create_project_store();
  store.loadProject(create_default_project("Before"));
  const before = store.getState().project;
  const alerts: string[] = [];
  const runner = create_native_action_runner({ timeoutMessage: () => "timed out", alert: (m) => alerts.push(m) });
  // Nothing here waits on a host: a busy machine must not turn a slow open
  // into the action's time-out.
  const run_native_action: RunNativeAction = (action, _timeoutMs, label) => runner.run_native_action(action, 600_000, label);
  const files = create_project_file_commands({
    store,
    frame: create_frame_store(create_initial_frame_state(true)),
    t: () => translator("en"),
    run_native_action,
    alert: (m) => alerts.push(m),
    confirm: () => true,
    prompt: () => null,
    reset_proxy_work: () => {},
    presetMedia: { remembered: () => [], remember: () => {} },
    analyze_preset_media: async () => [],
    project_file_input: () => null,
    saved: create_saved_state(before),
    ask_unsaved_changes: async () => "discard",
  });
  texts = new Map([["/shows/mutated.qiro", text]]);
  await run_native_action(() => files.open_project_path("/shows/mutated.qiro"));
  const project = store.getState().project;
  return { alerts, project: project === before ? null : project };
}

describe.each(FILES)("mutated %s", (file) => {
  const original = readFileSync(join(FIXTURES, file), "utf8");
  it.each(Object.keys(MUTATIONS).map((kind, index) => ({ kind, seed: 1000 * (FILES.indexOf(file) + 1) + index })))(
    "$kind (seed $seed)",
    async ({ kind, seed }) => {
      const random = random_from(seed);
      for (let round = 0; round < MUTATIONS_PER_CASE; round += 1) {
        const text = MUTATIONS[kind]!(original, random);
        const where = `${kind}, seed ${seed}, round ${round}`;
        const { alerts, project } = await open(text);
        if (project === null) {
          expect(alerts.length, where).toBe(1);
          expect([NOT_JSON_ERROR, UNSUPPORTED_SCHEMA_ERROR], `${where}: ${alerts[0]}`).toContain(alerts[0]);
          continue;
        }
        expect(alerts, where).toEqual([]);
        await use_in_every_view(project);
        const saved = project_document_text(project);
        const reopened = await open(saved);
        expect(reopened.alerts, where).toEqual([]);
        expect(project_document_text(reopened.project!), where).toBe(saved);
      }
    },
    // Sixty opens, views and saves a case: minutes on a busy machine.
    300_000,
  );
});
