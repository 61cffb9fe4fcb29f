// Structural-sharing helpers: lists come back identical when no element changed.

export function map_same<T>(list: T[], fn: (value: T, index: number) => T): T[] {
  let out: T[] | null = null;
  list.forEach((value, index) => {
    const next = fn(value, index);
    if (next === value) return;
    out ??= list.slice();
    out[index] = next;
  });
  return out ?? list;
}

/** Moves the chosen items, in list order, as one block to `index`. */
export function move_block<T>(list: T[], isChosen: (item: T) => boolean, index: number): T[] {
  const target = Math.min(Math.max(0, index), list.length);
  const chosen: T[] = [];
  const rest: T[] = [];
  let before = 0;
  list.forEach((item, position) => {
    if (isChosen(item)) {
      chosen.push(item);
      if (position < target) before += 1;
    } else {
      rest.push(item);
    }
  });
  if (chosen.length === 0) return list;
  const at = Math.min(Math.max(0, target - before), rest.length);
  const next = [...rest.slice(0, at), ...chosen, ...rest.slice(at)];
  return next.every((item, position) => item === list[position]) ? list : next;
}

/** The original when every own key holds the same value, else the repaired copy. */
export function same_or<T extends object>(original: unknown, repaired: T): T {
  if (typeof original !== "object" || original === null || Array.isArray(original)) return repaired;
  const a = Object.keys(original);
  const b = Object.keys(repaired);
  if (a.length !== b.length) return repaired;
  for (const key of b) if ((original as Record<string, unknown>)[key] !== (repaired as Record<string, unknown>)[key]) return repaired;
  return original as T;
}
