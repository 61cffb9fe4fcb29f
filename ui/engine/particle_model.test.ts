import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import type { ParticleClip } from "../project/model";
import {
  drawn_particles,
  hash_random,
  hash_random_range,
  MAX_DRAWN_PARTICLE_AREA,
  MAX_DRAWN_PARTICLES,
  particle_base,
  particle_clip_time,
  simulate_particles,
  type Particle,
  type ParticleSettings,
} from "./particle_model";

// Cases shared with the native engine: settings as the native timeline state
// carries them, and the model's particles unrounded.
interface GoldenCase {
  name: string;
  particle: Record<string, number | string>;
  clipTimes: number[];
  expected: Particle[][];
}

const fixture = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "particles", "particle_cases.json");
const cases = (JSON.parse(readFileSync(fixture, "utf8")) as { cases: GoldenCase[] }).cases;

function settings_of(p: GoldenCase["particle"]): ParticleSettings {
  const n = (key: string) => p[key] as number;
  return {
    seed: n("seed"),
    emitter: { type: p.emitterType as ParticleClip["emitter"]["type"], x: n("emitterX"), y: n("emitterY"), width: n("emitterWidth"), height: n("emitterHeight"), rate: n("emitterRate") },
    particle: {
      lifetime: n("lifetime"), size: n("size"), speed: n("speed"), spread: n("spread"), gravity: n("gravity"), drag: n("drag"),
      alphaPower: n("alphaPower"), sizeEndScale: n("sizeEndScale"),
    },
    force: { type: p.forceType as NonNullable<ParticleClip["force"]>["type"], strength: n("forceStrength") },
  };
}

// The front end rounds every number to 3 decimals.
const ROUNDING = 0.0005 + 1e-9;

function numbers_of(particle: Particle): number[] {
  return [particle.birthTime, particle.age, particle.lifetime, particle.position.x, particle.position.y, particle.velocity.x, particle.velocity.y, particle.size, particle.alpha];
}

describe("simulate_particles against the golden cases", () => {
  it.each(cases.map((c) => [c.name, c] as const))("%s", (_name, golden) => {
    const settings = settings_of(golden.particle);
    golden.clipTimes.forEach((time, i) => {
      const actual = simulate_particles(settings, time);
      const expected = golden.expected[i]!;
      expect(actual.map((p) => p.index)).toEqual(expected.map((p) => p.index));
      actual.forEach((particle, j) => {
        const want = numbers_of(expected[j]!);
        numbers_of(particle).forEach((value, k) => expect(Math.abs(value - want[k]!)).toBeLessThanOrEqual(ROUNDING));
      });
    });
  });
});

describe("drawn_particles", () => {
  const emitter = (rate: number, lifetime: number, size: number): ParticleSettings => ({
    seed: 7,
    emitter: { type: "point", x: 960, y: 540, width: 0, height: 0, rate },
    particle: { lifetime, size, speed: 40, spread: 360, gravity: 0, drag: 0 },
  });

  it("draws every live particle of a modest emitter", () => {
    const settings = emitter(80, 2.6, 15);
    expect(drawn_particles(settings, 2)).toEqual(simulate_particles(settings, 2));
  });

  it("thins an emitter at the inspector's limits, or beyond, to a frame's work, evenly by index and the same each frame", () => {
    for (const [settings, time] of [[emitter(1000, 60, 512), 30], [emitter(1000, 60, 4), 59], [emitter(1e9, 1e6, 4), 2]] as const) {
      // A frame's work is bounded by the particles it works out, whatever
      // the machine's speed: each one reads the seed once.
      let worked_out = 0;
      const counted: ParticleSettings = { ...settings, get seed() { worked_out += 1; return settings.seed; } };
      const drawn = drawn_particles(counted, time);
      expect(worked_out).toBeLessThanOrEqual(MAX_DRAWN_PARTICLES + 1);
      expect(drawn.length).toBeGreaterThan(0);
      expect(drawn.length).toBeLessThanOrEqual(MAX_DRAWN_PARTICLES);
      expect(drawn.reduce((sum, p) => sum + p.size * p.size, 0)).toBeLessThanOrEqual(MAX_DRAWN_PARTICLE_AREA);
      const gaps = new Set(drawn.slice(1).map((p, i) => p.index - drawn[i]!.index));
      expect(gaps.size).toBe(1);
      expect(drawn_particles(settings, time).map((p) => p.index)).toEqual(drawn.map((p) => p.index));
    }
  });
});

describe("particle model details", () => {
  it("derives the same streams from a seed and from its low 32 bits", () => {
    expect(particle_base(-77, 3)).toBe(particle_base(2 ** 32 - 77, 3));
    expect(particle_base(Number.NaN, 3)).toBe(0);
    const r = hash_random(particle_base(5, 0), 2);
    expect(r).toBeGreaterThanOrEqual(0);
    expect(r).toBeLessThan(1);
    expect(hash_random_range(particle_base(5, 0), 2, 10, 20)).toBeCloseTo(10 + 10 * r, 12);
    expect(hash_random_range(particle_base(5, 0), 2, Number.NaN, Number.POSITIVE_INFINITY)).toBe(0);
  });

  it("turns a timeline time into a clip time to the millisecond", () => {
    const clip = { start: 2, sourceIn: 0.5 };
    expect(particle_clip_time(clip, 3.12345)).toBe(1.623);
    expect(particle_clip_time(clip, 1)).toBe(0);
    expect(particle_clip_time(clip, Number.NaN)).toBe(0.5);
  });
});
