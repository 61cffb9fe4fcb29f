import { describe, expect, it } from "vitest";
import { rect_to_quad } from "./geometry";
import { create_default_project, create_output } from "./factories";
import { display_project_name, initial_proxy_statuses, media_kind_from_extension } from "./media";
import type { DisplayInfo, ParticleClip, Project } from "./model";
import { apply_output_patch, display_label, display_ratio_choices, projection_display_ids } from "./outputs";
import { apply_particle_controls, particle_preset_values } from "./particles";
import { apply_text_patch, create_text_clip } from "./text_clips";

describe("create_default_project", () => {
  it("holds the default sequence with a spark clip, its item and surface 1, active", () => {
    const project = create_default_project();
    const [sequence] = project.sequences;
    expect(sequence).toMatchObject({ name: "Sequence 01", width: 1920, height: 1080, fps: 30 });
    expect(sequence!.videoLayers[0]!.name).toBe("Layer 1");
    expect(sequence!.videoLayers[0]!.clips[0]).toMatchObject({ type: "particle", preset: "spark", name: "Spark Particles", start: 0, duration: 6 });
    expect(project.mediaItems).toEqual([expect.objectContaining({ type: "sequence", sequenceId: sequence!.id, duration: 6 })]);
    expect(project.surfaces[0]).toMatchObject({ name: "Surface 1", sourceSequenceId: sequence!.id });
    expect(project.activeSequenceId).toBe(sequence!.id);
    expect(project.id).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe("clip patches", () => {
  const project = create_default_project();
  const sequence = project.sequences[0]!;
  const spark = sequence.videoLayers[0]!.clips[0] as ParticleClip;

  it("rebuilds a clip from a chosen preset, keeping its seed and timing", () => {
    const timed = { ...spark, start: 2, duration: 3, sourceIn: 1 };
    const embers = apply_particle_controls(timed, { preset: "embers" }, sequence);
    expect(embers).toMatchObject({ id: spark.id, start: 2, duration: 3, sourceIn: 1, seed: spark.seed, name: "Embers Particles" });
    expect(particle_preset_values(embers)).toMatchObject({ blendMode: "add", renderMode: "softSprites", forceType: "vortex", forceStrength: 108, gravity: -54, sizeEndScale: 0.35, colorEnd: "#ff5a1f" });
    expect(embers.emitter).toMatchObject({ x: 960, y: 540, width: 1920, height: 1080 });
  });

  it("clamps particle values, keeps the current value for non-finite numbers and returns an unchanged clip", () => {
    const patched = apply_particle_controls(spark, { drag: 7, lifetime: NaN, size: Infinity, colorStart: " #ABCDEF ", colorEnd: "blue", seed: -4 }, sequence);
    expect(patched.particle).toMatchObject({ drag: 1, lifetime: spark.particle.lifetime, size: spark.particle.size });
    expect(patched.color).toEqual({ start: "#ABCDEF", end: spark.color.end });
    expect(patched.seed).toBe(0);
    expect(apply_particle_controls(spark, {}, sequence)).toBe(spark);
  });

  it.each([
    [{ text: "  Hello\nWorld" }, { name: "Hello", text: "  Hello\nWorld" }],
    [{ fontWeight: 650 }, { fontWeight: 700 }],
    [{ fontWeight: 40 }, { fontWeight: 100 }],
    [{ fontSize: NaN, fontFamily: "   " }, { fontSize: 120, fontFamily: "Arial" }],
    [{ color: "red", fontSize: 5000 }, { color: "#ffffff", fontSize: 1000 }],
  ])("text patch %o", (patch, expected) => {
    expect(apply_text_patch(create_text_clip(sequence), patch)).toMatchObject(expected);
  });
});

describe("outputs and displays", () => {
  const displays: DisplayInfo[] = [
    { id: "0:0:1920x1080", name: "\\\\.\\DISPLAY1", width: 1920, height: 1080, x: 0, y: 0, scaleFactor: 1, isPrimary: true },
    { id: "1920:0:2560x1080", name: "Side", width: 2560, height: 1080, x: 1920, y: 0, scaleFactor: 1, isPrimary: false },
  ];

  it("reshapes an output around its centre for a new aspect ratio", () => {
    const output = { ...create_output({ outputs: [] }), transform: rect_to_quad({ x: 0, y: 0, width: 2, height: 0.5 }) };
    const patched = apply_output_patch(output, { aspectRatio: 4 / 3 });
    expect(patched.aspectRatio).toBe(1.333333);
    expect(patched.transform.topLeft).toEqual({ x: 0.333333, y: -0.25 });
    expect(patched.transform.bottomRight).toEqual({ x: 1.666667, y: 0.75 });
  });

  it("labels displays and offers their own ratio when it is no preset", () => {
    expect(display_label(displays[0]!)).toBe("DISPLAY1 - 1920x1080 (Primary)");
    expect(display_ratio_choices(displays[0]).map((c) => c.label)).toEqual(["1:1", "4:3", "3:2", "16:9", "16:10", "21:9"]);
    expect(display_ratio_choices(displays[1]).at(-1)).toEqual({ label: "2560:1080", ratio: 2.37037 });
  });

  it("projects on the connected displays of enabled outputs, else the first display", () => {
    const base = { outputs: [] } as unknown as Project;
    const outputs = [
      { ...create_output(base, "1920:0:2560x1080") },
      { ...create_output(base, "gone") },
      { ...create_output(base, "0:0:1920x1080"), enabled: false },
    ];
    expect(projection_display_ids({ ...base, outputs }, displays)).toEqual(["1920:0:2560x1080"]);
    expect(projection_display_ids({ ...base, outputs: [] }, displays)).toEqual(["0:0:1920x1080"]);
    expect(projection_display_ids({ ...base, outputs }, [])).toEqual([]);
  });
});

describe("media helpers", () => {
  it.each([
    ["clip.MOV", "video"],
    ["song.flac", "audio"],
    ["still.JpEg", "image"],
    ["notes.txt", null],
    ["noextension", null],
  ])("kind of %s", (name, kind) => {
    expect(media_kind_from_extension(name)).toBe(kind);
  });

  it.each([
    [{ height: 1080, hasAlpha: false, path: "/a.mp4" }, ["pending", "none", "pending", "none"]],
    [{ height: 1080, hasAlpha: true, path: "/a.mov" }, ["none", "pending", "none", "pending"]],
    [{ height: 1080, hasAlpha: true, path: "/a.webm" }, ["none", "none", "none", "pending"]],
    [{ height: 240, hasAlpha: false, path: "/a.mp4" }, ["none", "none", "none", "none"]],
  ])("initial proxy statuses of %o", (item, expected) => {
    const statuses = initial_proxy_statuses({ type: "video", name: "a", ...item });
    expect([statuses.proxyStatus, statuses.alphaProxyStatus, statuses.editorProxyStatus, statuses.editorAlphaProxyStatus]).toEqual(expected);
  });

  it("names a project after its file", () => {
    expect(display_project_name("Stored", "C:\\shows\\Opening.QIRO")).toBe("Opening");
    expect(display_project_name("  Stored ", undefined)).toBe("Stored");
    expect(display_project_name(" ", "")).toBe("Untitled QIRO Project");
  });
});
