// The figures both browsers print: the plain-quad floor, the two-pass floor
// and the renderer at 1, 8 and 32 surfaces; `run(name, ...args)` calls the
// bench page's function of that name in the browser and answers its result.
export async function print_renderer_figures(run, frames) {
  const answer = async (...call) => {
    const value = await run(...call);
    if (value && value.error) throw new Error(value.error);
    return value;
  };
  const floor = await answer("plain_quad_ms", frames);
  const twoPass = await answer("two_pass_ms", frames);
  console.log(`plain quad, 1920x1080: ${floor.toFixed(2)} ms per frame (floor)`);
  console.log(`two textured passes (framebuffer, then canvas): ${twoPass.toFixed(2)} ms per frame, ${(twoPass / floor).toFixed(1)}x the floor (the least a surface frame draws)`);
  for (const count of [1, 8, 32]) {
    const ms = await answer("renderer_frame_ms", count, frames);
    console.log(`preview renderer, ${count} surface(s): ${ms.toFixed(2)} ms per frame, ${(ms / floor).toFixed(1)}x the floor, ${(ms / twoPass).toFixed(2)}x two passes`);
  }
  // One surface: with many, each surface's programs alternate and every
  // short run pays a finish of its own.
  if (process.env.QIRO_BENCH_PASSES) {
    const passes = await answer("renderer_pass_ms", 1, frames);
    const text = Object.entries(passes).map(([pass, ms]) => `${pass} ${ms.toFixed(1)}`).join(", ");
    console.log(`  passes at 1 surface, each run of a pass finished on its own (ms per frame): ${text}`);
  }
}
