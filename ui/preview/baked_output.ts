// Whether an output's finished bake may be played instead of the live
// render. The output view asks only through `resolve_baked_output`; without
// a project context the record's own fields decide.
import type { MediaItem, Output, OutputBake, RenderQuality, Sequence, Surface } from "../project/model";

export type BakedOutputResolution = { reason: "ready"; bake: OutputBake; path: string } | { reason: string };

export interface BakeContext {
  mediaItems: readonly MediaItem[];
  sequences: readonly Sequence[];
  surfaces: readonly Surface[];
}

export function resolve_baked_output(output: Output | null | undefined, sequence: Sequence | null | undefined, quality: RenderQuality, context?: BakeContext): BakedOutputResolution {
  if (!output) return { reason: "no-output" };
  const bake = output.bake;
  if (!bake || bake.status !== "ready") return { reason: "not-ready" };
  if (!bake.path) return { reason: "missing-path" };
  if (bake.renderEngine !== undefined && bake.renderEngine !== "webview" && !context) return { reason: "render-engine-mismatch" };
  if (bake.sequenceId !== undefined && bake.sequenceId !== sequence?.id) return { reason: "sequence-mismatch" };
  if (typeof bake.fps === "number" && Math.abs(bake.fps - (sequence?.fps ?? 0)) > 0.001) return { reason: "fps-mismatch" };
  if (bake.renderQuality !== undefined && bake.renderQuality !== quality) return { reason: "quality-mismatch" };
  return { reason: "ready", bake, path: bake.path };
}
