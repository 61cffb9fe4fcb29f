import { vi } from "vitest";

/**
 * Waits for what a test expects to come about (a promise settled, a render
 * made), failing only when it never does: the limit holds on a busy machine.
 */
export function eventually<T>(check: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(check, { timeout: 30_000, interval: 20 });
}
