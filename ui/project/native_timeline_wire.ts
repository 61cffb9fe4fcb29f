// The native timeline state as it crosses to the engine: each record as the
// array of its fields in declaration order, a form the engine's reader takes
// wherever it takes the object. Without the keys the text is half as long,
// and the engine reads it in less than half the time.
import type { EdgeBlend, Quad } from "./model";
import type { NativeClip, NativeOutput, NativeParticle, NativeSequence, NativeSurface, NativeTimelineState } from "./native_timeline_state";

type Wire = unknown[];

const quad = (q: Quad): Wire => [
  [q.topLeft.x, q.topLeft.y],
  [q.topRight.x, q.topRight.y],
  [q.bottomRight.x, q.bottomRight.y],
  [q.bottomLeft.x, q.bottomLeft.y],
];

// An edge's fields are declared in alphabetical order.
const edge = (e: EdgeBlend["left"]): Wire => [e.bottomLength, e.enabled, e.gamma, e.position, e.topLength];

const blend = (b: EdgeBlend): Wire => [b.enabled, edge(b.left), edge(b.right), edge(b.top), edge(b.bottom), b.gamma];

const particle = (p: NativeParticle): Wire => [
  p.sourceWidth, p.sourceHeight, p.seed, p.emitterType, p.emitterX, p.emitterY, p.emitterWidth, p.emitterHeight, p.emitterRate,
  p.lifetime, p.size, p.speed, p.spread, p.gravity, p.drag, p.alphaPower, p.sizeEndScale, p.forceType, p.forceStrength,
  p.colorStart, p.colorEnd, p.renderMode, p.blendMode,
];

const clip = (c: NativeClip): Wire => [
  c.id, c.sequenceId, c.path, c.start, c.duration, c.sourceIn, c.opacity, c.isVideo, c.width, c.height, c.fps, c.alphaMode,
  c.staticFrameBase64 ?? null, c.particle ? particle(c.particle) : null, quad(c.transform),
];

const sequence = (s: NativeSequence): Wire => [s.id, s.width, s.height, s.renderWidth, s.renderHeight];

const surface = (s: NativeSurface): Wire => [s.id, s.sourceSequenceId, quad(s.sourceUv), quad(s.outputTransform), blend(s.blend), s.enabled, s.timelineOffset];

const output = (o: NativeOutput): Wire => [o.id, o.displayId, o.aspectRatio, quad(o.transform), blend(o.blend), o.enabled];

export function native_timeline_state_wire(state: NativeTimelineState): Wire {
  return [
    state.syncRevision, state.currentTime, state.isPlaying, state.playbackRate, state.clips.map(clip), state.sequences.map(sequence),
    state.fallbackSequenceId, state.sequenceWidth, state.sequenceHeight, state.renderWidth, state.renderHeight, state.renderScale,
    state.surfaces.map(surface), state.outputs.map(output), state.bakeMode, state.bakeFrameIndex ?? null, state.bakeTargetTime ?? null,
  ];
}
