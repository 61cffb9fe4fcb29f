// The decoder cache budget the editor derives at start and sends to the
// native engine.
import { invoke } from "../host/host";
import { clamp_decoder_cache_gb, read_stored_decoder_cache_gb, write_decoder_cache_gb } from "../host/storage";

const BYTES_PER_GB = 2 ** 30;

// A sixteenth of the RAM, to the nearest tenth, within the cache limits.
export function decoder_cache_gb_for_ram(ramGb: number): number {
  return clamp_decoder_cache_gb(Math.round((ramGb / 16) * 10) / 10);
}

export async function send_decoder_cache_budget(gb: number): Promise<void> {
  const budgetBytes = Math.trunc(gb * BYTES_PER_GB);
  if (!Number.isFinite(budgetBytes) || budgetBytes < 0) throw new Error(`Invalid decoder cache budget: ${budgetBytes}`);
  await invoke("set_decoder_cache_budget_bytes", { budgetBytes });
}

export interface DecoderCacheBudgetSink {
  setSystemRamGb(gb: number): void;
  setCacheGb(gb: number): void;
}

// Once per editor start. A failure (always so in a plain browser, where the
// RAM query has no host) is logged and leaves the current size alone.
export async function init_decoder_cache_budget(sink: DecoderCacheBudgetSink): Promise<void> {
  try {
    const ramBytes = await invoke<number>("get_system_ram_bytes");
    const ramGb = Number(ramBytes) / BYTES_PER_GB;
    sink.setSystemRamGb(ramGb);
    const gb = read_stored_decoder_cache_gb() ?? decoder_cache_gb_for_ram(ramGb);
    sink.setCacheGb(gb);
    write_decoder_cache_gb(gb);
    await send_decoder_cache_budget(gb);
  } catch (error) {
    console.error("Failed to init cache budget:", error);
  }
}
