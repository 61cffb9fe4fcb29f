// Puts the bundled script road (lib/bake_road.ts) into the real program's
// page as window.BakeRoad, and bakes frames through it as the workflow does.
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

export async function install_bake_road(script) {
  const { bundle_for_page } = await import(path.join(root, "ui/tests/e2e/bundle.mjs"));
  const code = await bundle_for_page(path.join(root, "tests/e2e/lib/bake_road.ts"), "BakeRoad");
  await script(`${code}\nwindow.BakeRoad = BakeRoad; return true;`);
}

// An async script for the page (arguments: a list of bakes, then the
// callback). Each bake prepares a folder, starts its encoder in its layout
// and sends every frame as the workflow does (drawn, captured, converted,
// the next frames drawn while earlier ones travel), then finishes; the bakes
// of the list run at once, as the workflow's workers. The frames are built
// in the page by window.makeBakeFrames(width, height). Answers each finished
// video's path, or an error, with the milliseconds per frame the page spent
// drawing, capturing and converting; and the milliseconds from the first
// encoder start to the last finish. A bake with `serial` set waits for each
// frame before drawing the next, as the road did before the overlap; one
// with `sendOnly` draws nothing and sends its first frame's bytes each time
// (the road's requests alone); `inFlight` sets the frames in flight.
export const page_bake_script = `
const [bakes] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__QIRO_HOST__;
const road = window.BakeRoad;
const bakeOne = async ({ outputId, width, height, fps, format, count, serial = false, sendOnly = false, inFlight }) => {
  const frames = (window.bakeFrames ??= {})[width + "x" + height] ??= window.makeBakeFrames(width, height);
  const view = road.frame_canvas(width, height);
  const converter = format === "yuv420p" ? (window.bakeConverter ??= road.create_yuv420_converter()) : null;
  if (format === "yuv420p" && !converter) throw new Error("the page has no WebGL 2 for the 4:2:0 pass");
  const prepared = await host.invoke("prepare_output_bake", { projectId: "script-road", outputId,
    sequenceId: "s", duration: count / fps, fps, width, height });
  const directory = prepared.directory;
  const encoder = { directory, outputId, width, height, fps };
  await host.invoke("start_output_bake_encoder", converter ? { ...encoder, pixelFormat: "yuv420p" } : encoder);
  const headers = road.bake_frame_headers(directory);
  const stream = road.create_bake_frame_stream((bytes) => host.invoke("write_output_bake_raw_frame", bytes, { headers }), undefined, inFlight);
  const holder = {};
  const messages = { empty: "empty", unavailable: "unavailable" };
  const frame_bytes = (index) => {
    view.draw(frames[index % frames.length]);
    const drawn = performance.now();
    const captured = road.capture_bake_frame(view.canvas, holder, messages, { forConversion: converter !== null });
    const read = performance.now();
    const bytes = converter ? converter.convert(captured.bytes, width, height, captured.rows) : captured.bytes;
    if (!bytes) throw new Error("the 4:2:0 pass lost its context");
    return { bytes, drawn, read };
  };
  const spent = { drawMs: 0, captureMs: 0, convertMs: 0 };
  const first = sendOnly ? frame_bytes(0).bytes : null;
  for (let i = 0; i < count; i++) {
    let bytes = first;
    if (!bytes) {
      const started = performance.now();
      const made = frame_bytes(i);
      spent.drawMs += made.drawn - started;
      spent.captureMs += made.read - made.drawn;
      spent.convertMs += performance.now() - made.read;
      bytes = made.bytes;
    }
    await stream.send(bytes, () => {});
    // Without overlap (for comparison): each frame waits until it is in.
    if (serial) await stream.drain();
  }
  await stream.drain();
  const perFrame = Object.fromEntries(Object.entries(spent).map(([name, ms]) => [name, ms / count]));
  return { path: await host.invoke("finish_output_bake_encoder", { directory }), ...perFrame };
};
(async () => {
  const started = performance.now();
  const videos = await Promise.all(bakes.map((bake) => bakeOne(bake).catch((error) => ({ error: String(error && error.message || error) }))));
  return { videos, ms: performance.now() - started };
})().then(done, (error) => done({ videos: [{ error: String(error) }], ms: 0 }));`;
