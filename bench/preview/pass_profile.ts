// Wraps a canvas's WebGL context so that the frame's GL work is timed by
// pass: a run of calls of one kind (clears, uploads, or draws of one program
// into one target) counts until its work is done, a one-pixel read finishing
// it when the next run begins or the frame ends.
export interface PassProfile {
  /** Ends the frame's last run. */
  endFrame(): void;
  /** Milliseconds per frame by pass name, averaged over the frames recorded. */
  perFrame(frames: number): Record<string, number>;
  reset(): void;
}

export function profile_context(canvas: HTMLCanvasElement): PassProfile {
  const original = canvas.getContext.bind(canvas);
  const totals = new Map<string, number>();
  let wrapped: WebGLRenderingContext | null = null;
  let finish = () => {};
  let run: { label: string; started: number } | null = null;
  const end_run = () => {
    if (!run) return;
    finish();
    totals.set(run.label, (totals.get(run.label) ?? 0) + performance.now() - run.started);
    run = null;
  };
  (canvas as { getContext: unknown }).getContext = (kind: string, attributes?: WebGLContextAttributes) => {
    const gl = original(kind as "webgl", attributes) as WebGLRenderingContext | null;
    if (!gl || wrapped) return gl ?? wrapped;
    wrapped = gl;
    const pixel = new Uint8Array(4);
    const read = gl.readPixels.bind(gl);
    finish = () => read(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const names = new Map<WebGLProgram, string>();
    // Named by what the fragment shader computes: the edges a blend program
    // reads come from its defines.
    const program_name = (program: WebGLProgram) => {
      const fragment = (gl.getAttachedShaders(program) ?? []).map((shader) => gl.getShaderSource(shader) ?? "").find((source) => source.includes("gl_FragColor")) ?? "";
      const edges = ["LEFT", "RIGHT", "TOP", "BOTTOM"].filter((edge) => fragment.includes(`#define BLEND_${edge} 1`)).length;
      const subset = fragment.includes("#define BLEND_") && edges < 4;
      if (fragment.includes("u_outputBlendQuad")) return subset ? `output overlay, ${edges} edge(s)` : "output overlay, 4 edges";
      if (fragment.includes("edgeBlendFactor")) return subset ? `blend program of ${edges} edge(s)` : "blend program of 4 edges";
      if (fragment.includes("u_renderMode")) return "particles";
      if (fragment.includes("u_texture")) return "plain program";
      return "overlay regions marked in the depth buffer";
    };
    const target = () => (gl.getParameter(gl.FRAMEBUFFER_BINDING) ? "framebuffer" : "canvas");
    const program = () => {
      const current = gl.getParameter(gl.CURRENT_PROGRAM) as WebGLProgram | null;
      if (!current) return "none";
      if (!names.has(current)) names.set(current, program_name(current));
      return names.get(current)!;
    };
    const timed = <K extends keyof WebGLRenderingContext>(name: K, label: () => string) => {
      const call = (gl[name] as unknown as (...args: unknown[]) => unknown).bind(gl);
      (gl as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
        const key = label();
        if (run?.label !== key) {
          end_run();
          finish();
          run = { label: key, started: performance.now() };
        }
        return call(...args);
      };
    };
    timed("clear", () => `clearing the ${target()}`);
    timed("drawArrays", () => (program().startsWith("overlay regions") ? program() : `${program()} into the ${target()}`));
    timed("texImage2D", () => "uploads");
    timed("texSubImage2D", () => "uploads");
    timed("readPixels", () => "reading a pixel");
    return gl;
  };
  return {
    endFrame: end_run,
    perFrame(frames) {
      return Object.fromEntries([...totals].map(([key, ms]) => [key, ms / frames]));
    },
    reset() {
      run = null;
      totals.clear();
    },
  };
}
