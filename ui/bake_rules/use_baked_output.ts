// The readiness of an output's baked video for a view that may play it: the
// rule of resolve_baked_output plus the question whether the file is still
// there, asked once per path (and again after the bake cache is cleared).
import { useEffect, useMemo } from "react";
import type { Output, RenderQuality, Sequence } from "../project/model";
import { useStoreSelector } from "../project/use_project_store";
import type { BakeProjectContext } from "./bake_signature";
import { baked_file_exists, bakedFilesStore, check_baked_file_of } from "./baked_files";
import { resolve_baked_output, type BakedOutputResult } from "./baked_output";

export function resolve_playable_baked_output(
  output: Output | null | undefined,
  sequence: Sequence,
  quality: RenderQuality,
  context?: BakeProjectContext,
): BakedOutputResult {
  return resolve_baked_output(output, sequence, quality, context, { fileExists: baked_file_exists });
}

// A view whose baked video fails to load calls report_baked_file_missing
// (baked_files.ts) with the path; the answer here then falls back until a
// new bake of that output is ready. Without a sequence there is nothing a
// bake could stand for: no output is asked.
export function useBakedOutput(
  output: Output | null | undefined,
  sequence: Sequence | null,
  quality: RenderQuality,
  context?: BakeProjectContext,
): BakedOutputResult {
  const files = useStoreSelector(bakedFilesStore, (state) => state.files);
  const asked = sequence ? output : null;
  const ready = asked?.bake.status === "ready" ? asked.bake : undefined;
  const path = ready?.path;
  const finishedAt = ready?.updatedAt;
  useEffect(() => {
    if (path) check_baked_file_of(path, finishedAt);
  }, [path, finishedAt, files]);
  return useMemo(() => (sequence ? resolve_playable_baked_output(asked, sequence, quality, context) : { reason: "no-output" as const }), [asked, sequence, quality, context, files]);
}
