// Dropped browser files: those of an importable kind, and the others, which
// the timeline refuses with a message instead of skipping them silently.
import { media_kind_from_file } from "../project/media";

export function split_dropped_files<T extends { name: string; type?: string }>(files: readonly T[]): { accepted: T[]; refused: T[] } {
  const accepted: T[] = [];
  const refused: T[] = [];
  for (const file of files) (media_kind_from_file(file) ? accepted : refused).push(file);
  return { accepted, refused };
}
