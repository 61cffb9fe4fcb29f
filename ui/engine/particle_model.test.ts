import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import type { ParticleClip } from "../project/model";
import { hash_random, hash_random_range, particle_base, particle_clip_time, simulate_particles, type Particle, type ParticleSettings } from "./particle_model";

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
