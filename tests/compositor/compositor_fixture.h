/*
 * Carries a compositor test from plane bytes to pixels it can compare. A test fills a Scene with
 * add_clip and then set_frame, render passes it to render_native_frame, and presented_rgba reads
 * the result from the headless surface's probe. CompositorTest makes the window, surface and
 * renderer before each test. The window, the renderer and the Scene all default to 64 x 36, and
 * pixel assumes that width too, so a test that changes one must change the others.
 */
#pragma once
// A renderer on a headless surface, a one-sequence scene that fills the
// output, and frames of solid YUV colours.
#include <atomic>

#include "native_engine/compositor/frame_render.h"
#include "tests/compositor/stub_window.h"
#include "tests/gpu/gpu_fixture.h"

namespace qiro::compositor::testing {

// Counts shows and records the native layer's visibility.
class FakeWindow final : public StubWindow {
 public:
  FakeWindow() : StubWindow("projection-output-test", 7, webview::PhysicalSize{64, 36}) {}

  // Derived from the count, so the window is hidden until show_async first runs and stays visible
  // from then on.
  bool is_visible() const override { return shows > 0; }
  Result<void> show_async() override {
    ++shows;
    return {};
  }
  Result<void> set_native_layer_visible(bool on) override {
    native_layer_calls.push_back(on);
    return {};
  }

  std::atomic<int> shows = 0;
  std::vector<bool> native_layer_calls;
};

// Corners go round the rectangle from (x0, y0) through (x1, y0) and (x1, y1) to (x0, y1). Another
// order would mirror or twist the picture.
inline NativeQuad rect_quad(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline NativeEdgeBlend no_blend() {
  NativeEdgeBlend blend;
  blend.gamma = 1.0;
  return blend;
}

// One sequence "seq" the size of the target, a surface and an output that
// show it whole.
struct Scene {
  uint32_t width = 64;
  uint32_t height = 36;
  std::vector<NativeSequence> sequences;
  std::vector<NativeSurface> surfaces;
  NativeOutput output;
  std::vector<NativeClip> clips;
  ClipFrames frames;
  std::string fallback = "seq";

  // Output space is one unit high and this many units wide, 64 / 36 or about 1.78 by default.
  double aspect() const { return double(width) / double(height); }

  Scene() {
    // Sizes and transforms are worked out here from the default width and height. Changing those
    // members on a finished Scene does not update the sequence, surface or output.
    sequences.push_back({"seq", width, height, width, height});
    NativeSurface surface;
    surface.id = "surface";
    surface.sourceSequenceId = "seq";
    surface.sourceUv = rect_quad(0, 0, 1, 1);
    surface.outputTransform = rect_quad(0, 0, aspect(), 1);
    surface.blend = no_blend();
    surface.enabled = true;
    surfaces.push_back(surface);
    output.id = "output";
    output.aspectRatio = aspect();
    output.transform = rect_quad(0, 0, aspect(), 1);
    output.blend = no_blend();
    output.enabled = true;
  }

  // The clip fills the output whatever its own size. The returned reference points into a vector
  // and holds only until the next add_clip.
  NativeClip& add_clip(const std::string& id, uint32_t w, uint32_t h, NativeAlphaMode alpha = NativeAlphaMode::None,
                       float opacity = 1.0f) {
    NativeClip clip;
    clip.id = id;
    clip.sequenceId = "seq";
    clip.isVideo = true;
    clip.width = w;
    clip.height = h;
    clip.fps = 30;
    clip.opacity = opacity;
    clip.alphaMode = alpha;
    clip.transform = rect_quad(0, 0, aspect(), 1);
    clips.push_back(clip);
    return clips.back();
  }

  void set_frame(const NativeClip& clip, DecodedFrame bytes, bool changed = true) {
    // Keyed by the clip's id, so a second call replaces the earlier frame. The clip is stored as
    // it is now; later edits to it need another set_frame.
    frames[clip.id] = ClipFrame{clip, std::move(bytes), changed};
  }

  FrameInputs inputs(std::optional<BakeTarget> bake = std::nullopt, bool late = false) const {
    return FrameInputs{clips, frames, late, output, surfaces, sequences, fallback, {width, height}, std::move(bake)};
  }
};

inline DecodedFrame frame_of(const std::vector<uint8_t>& contents) {
  auto bytes = FrameBytes::allocate(contents.size());
  std::copy(contents.begin(), contents.end(), bytes->data());
  return bytes;
}

// Planes follow one another as Y, U, V and then alpha if given. An alpha value on a clip without
// alpha only makes the frame longer.
inline DecodedFrame solid_frame(uint32_t w, uint32_t h, uint8_t y, uint8_t u, uint8_t v, std::optional<uint8_t> a = {}) {
  // Chroma sides round up, so a 9 x 7 frame has 63 luma bytes and 5 x 4 = 20 in each chroma plane.
  const size_t luma = size_t{w} * h, chroma = size_t{(w + 1) / 2} * ((h + 1) / 2);
  std::vector<uint8_t> bytes;
  bytes.insert(bytes.end(), luma, y);
  bytes.insert(bytes.end(), chroma, u);
  bytes.insert(bytes.end(), chroma, v);
  if (a) bytes.insert(bytes.end(), luma, *a);
  return frame_of(bytes);
}

// Bands in every plane, so a sample taken anywhere else shows.
inline DecodedFrame banded_frame(uint32_t w, uint32_t h, bool alpha = false) {
  std::vector<uint8_t> bytes;
  // The remainder keeps luma within 16 to 235. At x = 3, y = 2 it is 16 + 27 = 43.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) bytes.push_back(static_cast<uint8_t>(16 + (x * 7 + y * 3) % 220));
  // The first chroma plane varies by row and the second by column, so swapped planes or swapped
  // axes change the picture. Values stay within 64 to 191.
  for (int plane = 0; plane < 2; ++plane)
    for (uint32_t y = 0; y < (h + 1) / 2; ++y)
      for (uint32_t x = 0; x < (w + 1) / 2; ++x) bytes.push_back(static_cast<uint8_t>(64 + (plane ? x : y) * 9 % 128));
  if (alpha)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) bytes.push_back(static_cast<uint8_t>((x * 11 + y * 5) % 256));
  return frame_of(bytes);
}

class CompositorTest : public gpu::testing::GpuTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because make_renderer uses the instance, device and queue it
    // provides.
    GpuTest::SetUp();
    window = std::make_shared<FakeWindow>();
    make_renderer({});
  }

  // Can be called again in a test for other surface options or another size; it replaces both the
  // probe and the renderer. A failed assertion here returns from this function only, so the
  // renderer may then be null.
  void make_renderer(gpu::HeadlessSurfaceOptions options, WindowSize size = {64, 36}) {
    gpu::Surface surface = instance->create_headless_surface(options);
    probe = surface.headless_probe();
    auto created = create_native_renderer_on_surface(window, size, surface, *instance, device, queue);
    ASSERT_TRUE(created.ok()) << created.error();
    renderer = std::move(created.value());
  }

  FrameTimings render(const Scene& scene) {
    auto timings = render_native_frame(*renderer, scene.inputs());
    // Does not stop the test on failure: the caller gets default timings and goes on.
    EXPECT_TRUE(timings.ok()) << timings.error();
    return timings.ok() ? timings.value() : FrameTimings{};
  }

  // The last presented picture as RGBA.
  std::vector<uint8_t> presented_rgba() const {
    // A copy, so swapping channels leaves the probe's own pixels as presented. Red and blue trade
    // places only when the surface is configured as BGRA.
    auto pixels = probe->presented_pixels;
    if (probe->configuration && probe->configuration->format == gpu::TextureFormat::Bgra8Unorm) {
      for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    return pixels;
  }

  const uint8_t* pixel(const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y, uint32_t width = 64) const {
    // Rows are packed without padding: pixel (2, 1) at width 64 starts at byte (64 + 2) * 4 = 264.
    // The coordinates are not checked.
    return &rgba[(size_t{y} * width + x) * 4];
  }

  std::shared_ptr<FakeWindow> window;
  std::shared_ptr<gpu::HeadlessSurfaceProbe> probe;
  std::unique_ptr<NativeRenderer> renderer;
};

}  // namespace qiro::compositor::testing
