// Whether an output's baked video may be played in place of the live
// composition, and the short texts that describe a bake.
import { output_enabled, type Output, type OutputBake, type Project, type RenderQuality, type Sequence } from "../project/model";
import { translator, type Translate } from "../i18n/translate";
import { build_output_bake_signature, type BakeProjectContext } from "./bake_signature";

export type BakedOutputReason =
  | "no-output"
  | "not-ready"
  | "missing-path"
  | "missing-file"
  | "render-engine-mismatch"
  | "sequence-mismatch"
  | "fps-mismatch"
  | "quality-mismatch"
  | "missing-signature"
  | "signature-mismatch";

export type BakedOutputResult = { reason: "ready"; bake: OutputBake; path: string } | { reason: BakedOutputReason };

export interface BakedOutputChecks {
  // False when the baked file is known to be gone (the bake cache was
  // cleared, the file was deleted): the output then shows the live picture.
  fileExists?: (path: string) => boolean;
}

const FPS_TOLERANCE = 0.001;

/**
 * The quality an output's bake is recorded at, and so the one every check
 * of it uses: the output's own, else full, whatever quality the live
 * windows are set to.
 */
export function bake_quality(output: Pick<Output, "renderQuality">): RenderQuality {
  return output.renderQuality ?? "full";
}

// Callers pass the sequence the bake names when it exists (else the active
// one) and `bake_quality`.
export function resolve_baked_output(
  output: Output | null | undefined,
  sequence: Sequence,
  quality: RenderQuality,
  context?: BakeProjectContext,
  checks: BakedOutputChecks = {},
): BakedOutputResult {
  if (!output) return { reason: "no-output" };
  const bake = output.bake;
  if (!bake || bake.status !== "ready") return { reason: "not-ready" };
  if (!bake.path) return { reason: "missing-path" };
  if (checks.fileExists && !checks.fileExists(bake.path)) return { reason: "missing-file" };
  if (bake.renderEngine !== undefined && bake.renderEngine !== "webview" && !context) return { reason: "render-engine-mismatch" };
  if (bake.sequenceId !== undefined && bake.sequenceId !== sequence.id) return { reason: "sequence-mismatch" };
  if (typeof bake.fps === "number" && Math.abs(bake.fps - sequence.fps) > FPS_TOLERANCE) return { reason: "fps-mismatch" };
  if (bake.renderQuality !== undefined && bake.renderQuality !== quality) return { reason: "quality-mismatch" };
  if (context) {
    if (!bake.signature) return { reason: "missing-signature" };
    const current = build_output_bake_signature({
      ...context,
      output,
      renderEngine: bake.renderEngine ?? "webview",
      renderQuality: quality,
      sequence,
    });
    if (bake.signature !== current) return { reason: "signature-mismatch" };
  }
  return { reason: "ready", bake, path: bake.path };
}

/** The sequence a bake is checked against: the one it names, else the active one. */
export function bake_check_sequence(project: Pick<Project, "sequences" | "activeSequenceId">, output: Output): Sequence | undefined {
  const named = output.bake.sequenceId;
  const byName = named === undefined ? undefined : project.sequences.find((sequence) => sequence.id === named);
  return byName ?? project.sequences.find((sequence) => sequence.id === project.activeSequenceId);
}

/** What the stale check reads of the project. */
export type StaleCheckContext = BakeProjectContext & Pick<Project, "activeSequenceId">;

/** Whether the outputs list shows a ready bake as stale. */
export function bake_is_stale(project: StaleCheckContext, output: Output, checks: BakedOutputChecks = {}): boolean {
  if (output.bake.status !== "ready") return false;
  const sequence = bake_check_sequence(project, output);
  if (!sequence) return true;
  return resolve_baked_output(output, sequence, bake_quality(output), project, checks).reason !== "ready";
}

// Without a translate function the English texts are used.
const english: Translate = translator("en");

export function bake_status_label(bake: OutputBake, t: Translate = english): string {
  if (bake.status === "ready") return t("inspector.bakeReady");
  if (bake.status === "failed") return t("inspector.bakeFailed");
  if (bake.status === "cancelled") return t("inspector.bakeCancelled");
  const total = bake.frameCount;
  const counted = typeof total === "number" && total > 0;
  if (bake.phase === "encoding" && counted) {
    const done = Math.min(bake.frameIndex ?? 0, total);
    return t("inspector.bakeEncode", Math.round((done / total) * 100), done, total);
  }
  if (bake.phase === "rendering" && counted) return t("inspector.bakeRender", Math.min(bake.frameIndex ?? 0, total), total);
  if (bake.phase === "queued") return t("inspector.bakeQueued");
  return bake.status;
}

export function baked_output_fallback_label(project: Project, output: Output, sequence: Sequence | null | undefined, t: Translate = english): string {
  if (!sequence) return t("inspector.fallbackNoSequence");
  const result = resolve_baked_output(output, sequence, bake_quality(output), project);
  return result.reason === "ready" ? t("inspector.bakedVideoReady") : t("inspector.fallbackReason", result.reason);
}

export function output_blend_label(output: Output, t: Translate = english): string {
  if (!output.bake || output.bake.status === "none") return "";
  return output.bake.outputBlendMode === "baked" ? t("inspector.outputBlendBaked") : t("inspector.outputBlendUnknown");
}

/** The outputs a bake takes: every enabled output, in list order. */
export function bakeable_outputs(project: Project): Output[] {
  return project.outputs.filter(output_enabled);
}
