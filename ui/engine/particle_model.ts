// The particle emitter model: the live particles of a clip are a pure
// function of its settings, its seed and the clip time, so seeking costs the
// same as playing. The native engine evaluates the same model for its own
// frames; both read the golden cases in tests/fixtures/particles.
import type { ParticleClip } from "../project/model";
import { round3 } from "../project/numbers";

const GOLDEN_GAMMA = 0x9e3779b9;

export interface Particle {
  age: number;
  alpha: number;
  birthTime: number;
  index: number;
  lifetime: number;
  position: { x: number; y: number };
  size: number;
  velocity: { x: number; y: number };
}

export type ParticleSettings = Pick<ParticleClip, "seed" | "emitter" | "particle" | "force">;

/** Random streams of one particle. */
const STREAM = { rectX: 0, rectY: 1, direction: 2, speed: 3, jitterX: 4, jitterY: 5, sizeAndPhase: 6, frequency: 7 } as const;

// One output step of Mulberry32, in 32-bit unsigned arithmetic.
function mulberry32(x: number): number {
  let z = (x + 0x6d2b79f5) >>> 0;
  z = Math.imul(z ^ (z >>> 15), z | 1) >>> 0;
  z = (z ^ (z + Math.imul(z ^ (z >>> 7), z | 61))) >>> 0;
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
}

/** The base of particle i's streams; for integer seeds the native base too. */
export function particle_base(seed: number, index: number): number {
  if (!Number.isFinite(seed)) return 0;
  return (seed + (Math.imul(index + 1, GOLDEN_GAMMA) >>> 0)) >>> 0;
}

/** Stream k of a particle base, in [0, 1). */
export function hash_random(base: number, stream: number): number {
  return mulberry32((base + Math.imul(stream, GOLDEN_GAMMA)) >>> 0);
}

export function hash_random_range(base: number, stream: number, lo: number, hi: number): number {
  const low = Number.isFinite(lo) ? lo : 0;
  const high = Number.isFinite(hi) ? hi : low;
  return low + hash_random(base, stream) * (high - low);
}

/** Clip time of a timeline time, to the millisecond; the clip's in point when the time is not finite. */
export function particle_clip_time(clip: Pick<ParticleClip, "start" | "sourceIn">, time: number): number {
  if (!Number.isFinite(time)) return clip.sourceIn;
  return round3(Math.max(0, time - clip.start + clip.sourceIn));
}

export function particle_start_position(settings: ParticleSettings, base: number): { x: number; y: number } {
  const { emitter } = settings;
  if (emitter.type !== "rect") return { x: emitter.x, y: emitter.y };
  return {
    x: emitter.x - emitter.width / 2 + hash_random(base, STREAM.rectX) * emitter.width,
    y: emitter.y - emitter.height / 2 + hash_random(base, STREAM.rectY) * emitter.height,
  };
}

export function particle_velocity(settings: ParticleSettings, base: number): { x: number; y: number } {
  const { speed, spread } = settings.particle;
  const s = (spread * Math.PI) / 180;
  const angle = -Math.PI / 2 - s / 2 + hash_random(base, STREAM.direction) * s;
  const factor = 0.65 + 0.7 * hash_random(base, STREAM.speed);
  return {
    x: Math.cos(angle) * speed * factor + hash_random(base, STREAM.jitterX) - 0.5,
    y: Math.sin(angle) * speed * factor + hash_random(base, STREAM.jitterY) - 0.5,
  };
}

// How far the velocity carries in `age` seconds under drag (no drag: the
// velocity is applied once, as the native engine does).
function drag_factor(drag: number, age: number): number {
  if (drag <= 0) return 1;
  return (1 - Math.max(1 - drag, 0) ** age) / drag;
}

export function particle_force_offset(
  settings: ParticleSettings,
  base: number,
  start: { x: number; y: number },
  age: number,
): { x: number; y: number } {
  const type = settings.force?.type ?? "none";
  const strength = settings.force?.strength ?? 0;
  if (type === "none" || strength === 0 || age <= 0) return { x: 0, y: 0 };
  if (type === "turbulence") {
    const phase = 2 * Math.PI * hash_random(base, STREAM.sizeAndPhase);
    const frequency = 0.7 + hash_random(base, STREAM.frequency);
    const m = strength * age;
    return { x: Math.sin(age * frequency + phase) * m, y: Math.cos(0.73 * frequency * age + phase) * m };
  }
  const dx = start.x - settings.emitter.x;
  const dy = start.y - settings.emitter.y;
  const length = Math.max(Math.sqrt(dx * dx + dy * dy), 0.001);
  const ux = dx / length;
  const uy = dy / length;
  const q = 0.5 * strength * age * age;
  // Any type other than a vortex pushes away from the emitter centre.
  return type === "vortex" ? { x: -uy * q, y: ux * q } : { x: ux * q, y: uy * q };
}

/** The live particles at a clip time, in index order, every number to 3 decimals. */
export function simulate_particles(settings: ParticleSettings, clipTime: number): Particle[] {
  return simulate_every(settings, clipTime, 1);
}

/** A frame draws at most this many particles, as the native engine does... */
export const MAX_DRAWN_PARTICLES = 8192;
/** ...covering at most this many source pixels between them. */
export const MAX_DRAWN_PARTICLE_AREA = 500_000;

/**
 * The particles one frame draws: the live ones, thinned evenly by index when
 * there are too many or they would cover too much, so that any settings a
 * project holds are drawn in a frame's time without flicker.
 */
export function drawn_particles(settings: ParticleSettings, clipTime: number): Particle[] {
  const { first, last } = live_index_range(settings, clipTime);
  const live = last >= first ? last - first + 1 : 0;
  const stride = Math.max(1, Math.ceil(live / MAX_DRAWN_PARTICLES));
  const particles = simulate_every(settings, clipTime, stride);
  let total = 0;
  for (const particle of particles) total += particle.size * particle.size;
  const areaStride = Math.max(1, Math.ceil(total / MAX_DRAWN_PARTICLE_AREA));
  const drawn: Particle[] = [];
  let spent = 0;
  for (const particle of particles) {
    // By index, not by place in the list: the oldest die and the list shifts.
    if ((particle.index / stride) % areaStride !== 0) continue;
    const area = particle.size * particle.size;
    if (drawn.length > 0 && spent + area > MAX_DRAWN_PARTICLE_AREA) break;
    spent += area;
    drawn.push(particle);
  }
  return drawn;
}

function live_index_range(settings: ParticleSettings, clipTime: number): { first: number; last: number } {
  const rate = Math.max(settings.emitter.rate, 0);
  if (!(rate > 0) || !Number.isFinite(clipTime)) return { first: 0, last: -1 };
  const lifetime = Math.max(settings.particle.lifetime, 0.001);
  const first = Math.max(0, Math.floor((clipTime - lifetime) * rate));
  const last = Math.floor(clipTime * rate);
  if (!Number.isFinite(first) || !Number.isFinite(last)) return { first: 0, last: -1 };
  return { first, last };
}

// Every `stride`-th live particle by index (index % stride === 0).
function simulate_every(settings: ParticleSettings, clipTime: number, stride: number): Particle[] {
  const rate = Math.max(settings.emitter.rate, 0);
  if (!(rate > 0) || !Number.isFinite(clipTime)) return [];
  const { particle } = settings;
  const lifetime = Math.max(particle.lifetime, 0.001);
  const alphaPower = Math.max(particle.alphaPower ?? 1, 0.1);
  const sizeEndScale = Math.max(particle.sizeEndScale ?? 0.2, 0);
  const { first: lowest, last } = live_index_range(settings, clipTime);
  const first = Math.ceil(lowest / stride) * stride;
  const particles: Particle[] = [];
  for (let index = first; index <= last; index += stride) {
    const birthTime = index / rate;
    const age = clipTime - birthTime;
    if (age < 0 || age > lifetime) continue;
    const base = particle_base(settings.seed, index);
    const start = particle_start_position(settings, base);
    const velocity = particle_velocity(settings, base);
    const carried = drag_factor(particle.drag, age);
    const force = particle_force_offset(settings, base, start, age);
    const g = age / lifetime;
    const size = particle.size * (0.75 + 0.5 * hash_random(base, STREAM.sizeAndPhase)) * (1 + (sizeEndScale - 1) * g);
    particles.push({
      age: round3(age),
      alpha: round3(Math.max(0, 1 - g) ** alphaPower),
      birthTime: round3(birthTime),
      index,
      lifetime: round3(lifetime),
      position: {
        x: round3(start.x + velocity.x * carried + force.x),
        y: round3(start.y + velocity.y * carried + force.y + 0.5 * particle.gravity * age * age),
      },
      size: round3(size),
      velocity: { x: round3(velocity.x), y: round3(velocity.y) },
    });
  }
  return particles;
}
