// Frame render time of one 1920 x 1080 output against the floor of a plain
// full-screen textured blit plus read-back of the same size on the same
// context, the two measured in alternation, frame by frame. Also prints a
// hash of each scene's picture, so a change to the programs can be checked
// to leave every pixel as it was. Measures only.
//   compositor_bench [--frames N] [--cpu-time] [--only CLIPSxSURFACES] [--dump FOLDER]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native_engine/compositor/clip_textures.h"
#include "native_engine/compositor/frame_render.h"
#include "platform/gpu/command_encoder.h"
#include "platform/gpu/device.h"
#include "bench/compositor/render_floor.h"
#include "tests/compositor/stub_window.h"

namespace qiro::compositor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
// Warm-up turns run the same work as the counted ones; measure() just drops their figures.
constexpr int kWarmupFrames = 3;
constexpr int kDistinctFrames = 4;

NativeQuad rect_quad(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Both ends of the edge get the same length, so the feather is equally wide all along it.
NativeBlendEdge feathered_edge(double length) {
  NativeBlendEdge edge;
  edge.enabled = true;
  edge.topLength = length;
  edge.bottomLength = length;
  edge.gamma = 2.2;
  return edge;
}

// Diagonal bands in luma and slower ones in chroma, so every sampled
// position shows in the picture hash.
DecodedFrame pattern_frame(int index) {
  // The chroma planes have half the width and half the height: 2,073,600 luma bytes and twice
  // 518,400 chroma bytes make 3,110,400 for a frame.
  const uint32_t cw = kWidth / 2, ch = kHeight / 2;
  auto bytes = FrameBytes::allocate(size_t{kWidth} * kHeight + 2 * size_t{cw} * ch);
  uint8_t* out = bytes->data();
  // The remainder keeps luma within 16 to 235, the limited video range. At x 100, y 50 in frame 1
  // the sum is 209, which gives 225. The step of 9 per index shifts the bands, so the pool's
  // frames differ.
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) *out++ = static_cast<uint8_t>(16 + (x + 2 * y + index * 9) % 220);
  // The first chroma plane varies by row and the second by column, both within 64 to 191, so
  // swapped planes or axes would change the picture. The planes follow the luma without padding,
  // since the one write pointer runs on.
  for (int plane = 0; plane < 2; ++plane)
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) *out++ = static_cast<uint8_t>(64 + ((plane ? x : y) + index * 5) % 128);
  return bytes;
}

// One 1920 x 1080 sequence of full-size clips, shown by side-by-side
// surfaces whose shared edges overlap and blend (or by one surface with no
// blend at all).
struct Scene {
  std::vector<NativeSequence> sequences{{"seq", kWidth, kHeight, kWidth, kHeight}};
  std::vector<NativeSurface> surfaces;
  NativeOutput output;
  std::vector<NativeClip> clips;
  // Keyed by clip id. next_frames() overwrites the same keys, so the map does not grow from turn
  // to turn.
  ClipFrames frames;
  // Stays empty. As a member it lets inputs() choose between two existing vectors instead of
  // building a temporary one.
  std::vector<NativeClip> no_clips;
  // Must name the sequence above, as the clips and the surfaces do.
  std::string fallback = "seq";
  std::string name;

  Scene(int clip_count, int surface_count, bool blended) {
    name = std::to_string(clip_count) + "-clips-" + std::to_string(surface_count) + "-surfaces" +
           (blended ? "" : "-unblended");
    const double aspect = double(kWidth) / kHeight;
    const double overlap = surface_count > 1 ? 0.1 : 0.0;
    // Widths are fractions of the sequence. The slots together cover the whole width plus one
    // overlap for each shared edge. Two surfaces get 1.1 / 2 = 0.55 each and span 0 to 0.55 and
    // 0.45 to 1; four get 0.325 each and start 0.225 apart, the last ending at 1.
    const double slot = (1.0 + overlap * (surface_count - 1)) / surface_count;
    for (int i = 0; i < surface_count; ++i) {
      const double u0 = i * (slot - overlap), u1 = u0 + slot;
      NativeSurface surface;
      surface.id = "surface-" + std::to_string(i);
      surface.sourceSequenceId = "seq";
      surface.sourceUv = rect_quad(u0, 0, u1, 1);
      // Output positions are in units of the output's height, so x runs to the aspect, about 1.78,
      // while the source runs to 1. Scaling both ends by the aspect shows a surface's part of the
      // sequence in its own place on the output.
      surface.outputTransform = rect_quad(u0 * aspect, 0, u1 * aspect, 1);
      surface.enabled = true;
      // This is the switch that the unblended scene turns off; the four edges below are set up as
      // enabled either way.
      surface.blend.enabled = blended;
      surface.blend.gamma = 2.2;
      // The overlap is turned into a fraction of the surface's own width: with two surfaces 0.1 /
      // 0.55 is about 0.18, so the feather spans just the shared strip. A lone surface shares
      // nothing and takes a fixed 0.1. Left and right are feathered on all the surfaces, the outer
      // ones included.
      const double feather = surface_count > 1 ? overlap / slot : 0.1;
      surface.blend.left = feathered_edge(feather);
      surface.blend.right = feathered_edge(feather);
      surface.blend.top = feathered_edge(0.05);
      surface.blend.bottom = feathered_edge(0.05);
      surfaces.push_back(surface);
    }
    output.id = "output";
    output.aspectRatio = aspect;
    output.transform = rect_quad(0, 0, aspect, 1);
    output.enabled = true;
    output.blend.gamma = 2.2;
    for (int i = 0; i < clip_count; ++i) {
      NativeClip clip;
      clip.id = "clip-" + std::to_string(i);
      clip.sequenceId = "seq";
      clip.isVideo = true;
      clip.width = kWidth;
      clip.height = kHeight;
      clip.fps = 30;
      // The first clip is opaque and the others are half transparent, so scenes with several clips
      // have real blending to do.
      clip.opacity = i == 0 ? 1.0f : 0.5f;
      clip.transform = rect_quad(0, 0, aspect, 1);
      clips.push_back(clip);
    }
  }

  // A new decoded frame for every clip, as the tick hands them over.
  void next_frames(const std::vector<DecodedFrame>& pool, int frame) {
    // Clip i takes picture (frame + i) modulo the pool size: in turn 5, clip 2 gets picture 3 of
    // the four. Neighbouring clips differ and a clip's picture changes from one turn to the next.
    // The pool must not be empty.
    for (size_t i = 0; i < clips.size(); ++i) {
      frames[clips[i].id] = ClipFrame{clips[i], pool[(frame + i) % pool.size()], true};
    }
  }

  // Without clips only the clip list is empty; the decoded frames are still passed, so the
  // surfaces and the output stay the same for both measurements.
  FrameInputs inputs(const BakeTarget& target, bool with_clips) const {
    return FrameInputs{with_clips ? clips : no_clips, frames, false, output, surfaces, sequences, fallback,
                       {kWidth, kHeight}, target};
  }
};

// Copies the target into a map-read buffer and waits for the mapping.
class Readback {
 public:
  static constexpr uint32_t kPitch = kWidth * 4;  // already a multiple of 256

  // The buffer is made once and used again for all the read-backs, so creating it is not part of
  // the times.
  Readback(const gpu::Device& device, const gpu::Queue& queue) : device_(device), queue_(queue) {
    buffer_ = device.create_buffer({"bench read-back", uint64_t{kPitch} * kHeight,
                                    gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, false});
  }

  // Calls `look` with the mapped bytes.
  void run(const gpu::Texture& texture, const std::function<void(const uint8_t*)>& look = {}) {
    gpu::CommandEncoder encoder = device_.create_command_encoder({"bench read-back encoder"});
    encoder.copy_texture_to_buffer({texture, 0, {}, gpu::TextureAspect::All}, {buffer_, {0, kPitch, kHeight}},
                                   {kWidth, kHeight, 1});
    queue_.submit({encoder.finish()});
    // The callback writes to this local variable, so the blocking poll below has to come before
    // the check and before this method returns.
    bool mapped = false;
    buffer_.map_async(gpu::MapMode::Read, [&](gpu::BufferMapResult r) { mapped = r == gpu::BufferMapResult::Success; });
    device_.poll(true);
    if (!mapped) {
      // A failed mapping is counted rather than ending the run. `look` is then not called, and
      // run() turns the count into the exit status at the end.
      ++failures_;
      return;
    }
    if (look) look(buffer_.mapped_range().data());
    // A mapped buffer may not be the target of a submitted copy, so it is unmapped before the next
    // call. The bytes given to `look` are valid only until here.
    buffer_.unmap();
  }

  uint64_t failures() const { return failures_; }

 private:
  gpu::Device device_;
  gpu::Queue queue_;
  gpu::Buffer buffer_;
  uint64_t failures_ = 0;
};

// Wall time, or with --cpu-time the processor time of every thread of the
// process (llvmpipe's included): steadier on a shared machine.
bool g_cpu_time = false;

// Only differences between two calls mean anything. Processor time adds up the threads, so four
// threads busy for 10 ms count as 40 ms.
double now_ms() {
  if (!g_cpu_time) return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double milliseconds_of(const std::function<void()>& work) {
  const double start = now_ms();
  work();
  return now_ms() - start;
}

// The texture needs RenderAttachment to be drawn into and CopySrc for Readback to copy from it.
gpu::Texture make_target(const gpu::Device& device, gpu::TextureFormat format) {
  return device.create_texture({"bench target", {kWidth, kHeight, 1}, 1, 1, gpu::TextureDimension::D2, format,
                                gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc, {}});
}

struct Samples {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  // Takes the nearest rank without interpolating. With 60 values the median is index 30, the tenth
  // percentile index 6 and the ninetieth index 53. It needs at least one value. It sorts a copy,
  // because run() pairs the values of two series by their index.
  double at(double quantile) const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(quantile * (sorted.size() - 1) + 0.5))];
  }
  double median() const { return at(0.5); }
};

// The same index in all of these series belongs to the same turn.
struct SceneFigures {
  Samples floor, frame, warp, upload, readback, frame_ratio, warp_ratio;
};

uint64_t fnv1a(const uint8_t* bytes, size_t size) {
  uint64_t hash = 1469598103934665603ULL;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  return hash;
}

// Keeps references to the renderer, target, read-back and floor, so they must outlive it; run()
// declares them first.
class Bench {
 public:
  Bench(NativeRenderer& renderer, const BakeTarget& target, Readback& readback, bench::RenderFloor& floor)
      : renderer_(renderer), target_(target), readback_(readback), floor_(floor) {
    // The pictures are made here, ahead of the timing, and shared by all the scenes.
    for (int i = 0; i < kDistinctFrames; ++i) pool_.push_back(pattern_frame(i));
  }

  // Each frame is timed from the render call to the mapped read-back; the
  // floor, the frame, the frame without clips (clear, warp and read-back) and
  // a read-back alone run in turn, their order rotating, and each ratio is
  // taken within its turn.
  SceneFigures measure(Scene& scene, int frames) {
    SceneFigures figures;
    // The index counts the warm-up turns too, so the rotation and the choice of pictures simply
    // carry on into the counted turns.
    for (int i = 0; i < kWarmupFrames + frames; ++i) {
      double floor_ms = 0, frame_ms = 0, warp_ms = 0, upload_ms = 0, readback_ms = 0;
      auto run_floor = [&] { floor_ms = milliseconds_of([&] { floor_.run(); }); };
      auto run_frame = [&] {
        // Handing over the new frames stays outside the timed part.
        scene.next_frames(pool_, i);
        frame_ms = milliseconds_of([&] {
          // The upload time is the renderer's own figure from inside the frame, so it is a part of
          // frame_ms and not an addition to it.
          upload_ms = render(scene, true).upload.count();
          readback_.run(target_.texture);
        });
      };
      auto run_warp = [&] {
        warp_ms = milliseconds_of([&] {
          render(scene, false);
          readback_.run(target_.texture);
        });
      };
      auto run_readback = [&] { readback_ms = milliseconds_of([&] { readback_.run(target_.texture); }); };
      const std::function<void()> order[4] = {run_floor, run_frame, run_warp, run_readback};
      // Turn 5 starts at 5 % 4 = 1 and runs the frame, the warp, the read-back and then the floor.
      // Over four turns each of them takes each place once, so none profits from a fixed neighbour
      // or a fixed place.
      for (int k = 0; k < 4; ++k) order[(i + k) % 4]();
      if (i < kWarmupFrames) continue;
      figures.floor.add(floor_ms);
      figures.frame.add(frame_ms);
      figures.warp.add(warp_ms);
      figures.upload.add(upload_ms);
      figures.readback.add(readback_ms);
      // Dividing within the turn lets a load that slows both sides cancel out. The median of these
      // ratios is therefore not the ratio of the two medians.
      figures.frame_ratio.add(frame_ms / floor_ms);
      figures.warp_ratio.add(warp_ms / floor_ms);
    }
    return figures;
  }

  // The picture of the scene's first pattern frames, hashed, and written
  // to `dump` as raw target bytes when a folder is given.
  uint64_t picture_hash(Scene& scene, const std::filesystem::path& dump) {
    // Starting from turn 0 makes the hash independent of the number of frames measured.
    scene.next_frames(pool_, 0);
    render(scene, true);
    // Stays 0 if the read-back fails, as the callback is then not run.
    uint64_t hash = 0;
    readback_.run(target_.texture, [&](const uint8_t* bytes) {
      // The rows have no padding, so the hash and the dump take the buffer as one run of picture
      // bytes.
      const size_t size = size_t{Readback::kPitch} * kHeight;
      hash = fnv1a(bytes, size);
      if (!dump.empty()) {
        // The stream does not create folders, so `dump` must already exist. The scene's name keeps
        // the rows' files apart.
        std::ofstream out(dump / (scene.name + ".raw"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
      }
    });
    return hash;
  }

 private:
  FrameTimings render(const Scene& scene, bool with_clips) {
    auto result = render_native_frame(renderer_, scene.inputs(target_, with_clips));
    if (!result.ok()) {
      std::fprintf(stderr, "frame failed: %s\n", result.error().c_str());
      return {};
    }
    return *result;
  }

  NativeRenderer& renderer_;
  const BakeTarget& target_;
  Readback& readback_;
  bench::RenderFloor& floor_;
  std::vector<DecodedFrame> pool_;
};

int run(int frames, const std::filesystem::path& dump, const std::string& only) {
  auto instance = gpu::Instance::create({});
  if (!instance.ok()) return std::fprintf(stderr, "no GPU instance: %s\n", instance.error().c_str()), 1;
  auto adapter = instance->request_adapter({gpu::PowerPreference::HighPerformance, false, nullptr});
  if (!adapter) return std::fprintf(stderr, "no adapter\n"), 1;
  auto pair = adapter->request_device({"bench device"});
  if (!pair.ok()) return std::fprintf(stderr, "no device: %s\n", pair.error().c_str()), 1;
  const gpu::Device device = pair->first;
  const gpu::Queue queue = pair->second;
  gpu::ContextScope scope(device);

  // The renderer is built on a stub window and a headless surface, so no display is needed; the
  // bench draws into a texture of its own.
  auto window = std::make_shared<testing::StubWindow>("projection-output-bench", 1, webview::PhysicalSize{kWidth, kHeight});
  auto created = create_native_renderer_on_surface(window, {kWidth, kHeight}, instance->create_headless_surface({}),
                                                   *instance, device, queue);
  if (!created.ok()) return std::fprintf(stderr, "no renderer: %s\n", created.error().c_str()), 1;
  NativeRenderer& renderer = *created.value();
  // The target and the floor both take the renderer's format, so the two sides of a ratio write
  // the same kind of pixels.
  const gpu::TextureFormat format = renderer.surface_configuration.format;
  const BakeTarget target{make_target(device, format), kWidth, kHeight};
  Readback readback(device, queue);
  bench::RenderFloor floor(device, queue, format, kWidth, kHeight);
  Bench bench(renderer, target, readback, floor);

  double load = 0;
  // Printed so that a reader can judge how noisy the times may be; it stays 0 if the call gives no
  // figure.
  getloadavg(&load, 1);
  std::printf("output %ux%u, %d frames a scene after %d warm-up, %s in ms (median; ratios p10..p90), load average %.1f\n",
              kWidth, kHeight, frames, kWarmupFrames, g_cpu_time ? "processor times" : "times", load);
  std::printf("floor: full-screen textured blit + read-back, run in turn with each frame\n\n");
  std::printf("%5s %8s %6s %7s %7s %7s %9s %7s %9s %18s %18s  %s\n", "clips", "surfaces", "blend", "floor", "frame",
              "upload", "no clips", "clips", "read-back", "frame / floor", "no clips / floor", "picture hash");
  struct Row {
    int clips, surfaces;
    bool blended;
  };
  std::vector<Row> rows;
  for (int clips : {1, 4, 8})
    for (int surfaces = 1; surfaces <= 4; ++surfaces) rows.push_back({clips, surfaces, true});
  // Twelve blended rows, and the unblended one placed right after its blended twin so that the
  // cost of blending can be read from neighbouring lines.
  rows.insert(rows.begin() + 1, Row{1, 1, false});
  if (!only.empty()) {
    // The match ignores blending, so 1x1 keeps two rows. A text that matches nothing leaves the
    // table empty.
    std::erase_if(rows, [&](const Row& r) { return std::to_string(r.clips) + "x" + std::to_string(r.surfaces) != only; });
  }
  for (const Row& row : rows) {
    Scene scene(row.clips, row.surfaces, row.blended);
    const SceneFigures f = bench.measure(scene, frames);
    Samples clips_ms;
    // The cost of the clips is the frame minus the frame without clips from the same turn, and the
    // median is taken over those differences. Noise can make a single one negative.
    for (size_t i = 0; i < f.frame.values.size(); ++i) clips_ms.add(f.frame.values[i] - f.warp.values[i]);
    // Runs after the measuring, so neither the hashing nor the dump touches the times.
    const uint64_t hash = bench.picture_hash(scene, dump);
    std::printf("%5d %8d %6s %7.2f %7.2f %7.2f %9.2f %7.2f %9.2f %6.2fx (%.2f..%.2f) %6.2fx (%.2f..%.2f)  %016llx\n",
                row.clips, row.surfaces, row.blended ? "on" : "off", f.floor.median(), f.frame.median(),
                f.upload.median(), f.warp.median(), clips_ms.median(), f.readback.median(), f.frame_ratio.median(),
                f.frame_ratio.at(0.1),
                f.frame_ratio.at(0.9), f.warp_ratio.median(), f.warp_ratio.at(0.1), f.warp_ratio.at(0.9),
                static_cast<unsigned long long>(hash));
  }
  const auto report = device.validation_report();
  std::printf("\nvalidation errors: %llu, failed read-backs: %llu\n", static_cast<unsigned long long>(report.count),
              static_cast<unsigned long long>(readback.failures()));
  // The times never decide the exit status; validation errors or failed read-backs, warm-up ones
  // included, make it 1.
  return report.count || readback.failures() ? 1 : 0;
}

}  // namespace
}  // namespace qiro::compositor

int main(int argc, char** argv) {
  int frames = 60;
  std::filesystem::path dump;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    // An option that takes a value matches only when an argument follows it; otherwise it falls
    // through to the usage text and status 2.
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, and the floor of 1 ensures that the samples
      // are not empty.
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--cpu-time") == 0) {
      // Has to be set before run(), since now_ms() reads it at both ends of a measurement.
      qiro::compositor::g_cpu_time = true;
    } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
      dump = argv[++i];
    } else {
      std::fprintf(stderr, "usage: compositor_bench [--frames N] [--cpu-time] [--only CLIPSxSURFACES] [--dump FOLDER]\n");
      return 2;
    }
  }
  return qiro::compositor::run(frames, dump, only);
}
