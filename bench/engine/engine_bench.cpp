// The engine playing HAP clips at 1080p on the GPU layer (llvmpipe where
// there is no GPU), into headless 1920 x 1080 outputs, paced like the render
// loop:
// - tick time and loop period with 1, 4 and 8 clips and 1 to 4 outputs;
// - frames shown against frames due over 30 s of playback at 60 fps with one
//   output, and the frame windows' hit rate over the same run.
// Times are printed against the compositor's floor (a full-screen textured
// blit plus read-back on the same context) and against the row's one-output
// tick. Measures only.
//   engine_bench [--seconds N]   (seconds per grid row after 1 s of warm-up, 3 by default)
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/compositor/render_floor.h"
#include "native_engine/engine_commands.h"
#include "native_engine/native_engine.h"
#include "native_engine/render_loop.h"
#include "native_engine/render_tick.h"
#include "platform/system/process.h"
#include "tests/compositor/stub_window.h"
#include "tests/engine/full_frame_timeline.h"
#include "tests/engine/headless_services.h"

namespace qiro::engine_bench {
namespace {

using Clock = EngineClock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kAspect = double(kWidth) / kHeight;

// A moving test pattern as HAP, in a folder removed with it.
class BenchClip {
 public:
  BenchClip(double fps, int seconds) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-engine-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    path = folder_ / "clip-hap.mov";
    frames = static_cast<int>(fps) * seconds;
    this->fps = fps;
    auto run = process::run_capturing({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=1920x1080:rate=" + std::to_string(static_cast<int>(fps)) +
                                           ":duration=" + std::to_string(seconds),
                                       "-c:v", "hap", path.string()});
    if (!run || !run->status.success()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
      throw std::runtime_error("ffmpeg could not make the clip: " + (run ? run->stderr_bytes : run.error()));
    }
  }
  ~BenchClip() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A full-size clip of the sequence; each offset gets a decoder of its own.
  NativeClip clip(const std::string& id, double start, double source_in, double duration, float opacity) const {
    NativeClip c;
    c.id = id;
    c.sequenceId = "seq";
    c.path = path.string();
    c.start = start;
    c.duration = duration;
    c.sourceIn = source_in;
    c.opacity = opacity;
    c.isVideo = true;
    c.width = kWidth;
    c.height = kHeight;
    c.fps = fps;
    c.transform = engine_testing::canvas_rect(0, 0, kAspect, 1);
    return c;
  }

  std::filesystem::path path;
  int frames = 0;
  double fps = 0;

 private:
  std::filesystem::path folder_;
};

NativeTimelineState playing_timeline(std::vector<NativeClip> clips, int outputs) {
  NativeTimelineState state = engine_testing::full_frame_timeline(kWidth, kHeight, std::move(clips), outputs);
  state.isPlaying = true;
  return state;
}

double median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class Bench {
 public:
  Bench(const gpu::Instance& instance, gpu::Device device, gpu::Queue queue)
      : instance_(instance), device_(std::move(device)), queue_(std::move(queue)) {}

  // A new engine with `outputs` window renderers, one per display.
  NativeEngine& fresh_engine(int outputs) {
    engine_.reset();
    auto services = std::make_unique<engine_testing::HeadlessServices>(instance_, device_, queue_);
    engine_.emplace(std::move(services), diagnostics_, 1ULL << 31, Clock::now());
    RendererWindows windows;
    for (int i = 0; i < outputs; ++i) {
      const std::string label = "projection-output-" + std::to_string(i * kWidth) + "-0-1920x1080";
      auto window = std::make_shared<compositor::testing::StubWindow>(label, i + 1, webview::PhysicalSize{kWidth, kHeight});
      auto installed = install_window_renderer(*engine_, windows, label, window, std::nullopt, {kWidth, kHeight});
      if (!installed) throw std::runtime_error("no renderer: " + installed.error());
    }
    *diagnostics_->lock() = default_native_diagnostics();
    return *engine_;
  }

  // Ticks on the render loop's deadlines for `seconds`; calls `after` after each tick.
  template <class After>
  void play(double seconds, std::vector<double>& tick_ms, std::vector<double>& period_ms, After after) {
    LoopPacer pacer(Clock::now());
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::optional<Clock::time_point> previous;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
      std::this_thread::sleep_until(pacer.next_pass(now));
      const auto start = Clock::now();
      if (auto ticked = native_render_tick(*engine_, {}, start); !ticked) throw std::runtime_error(ticked.error());
      tick_ms.push_back(milliseconds(Clock::now() - start));
      if (previous) period_ms.push_back(milliseconds(start - *previous));
      previous = start;
      after();
    }
  }

  NativeDiagnosticsSnapshot diagnostics() { return *diagnostics_->lock(); }
  void drop_engine() { engine_.reset(); }

 private:
  const gpu::Instance& instance_;
  gpu::Device device_;
  gpu::Queue queue_;
  DiagnosticsHandle diagnostics_ =
      std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  std::optional<NativeEngine> engine_;
};

int run(double seconds_per_row) {
  auto instance = gpu::Instance::create({});
  if (!instance) return std::fprintf(stderr, "no GPU instance: %s\n", instance.error().c_str()), 1;
  auto adapter = instance->request_adapter({gpu::PowerPreference::HighPerformance, false, nullptr});
  if (!adapter) return std::fprintf(stderr, "no adapter\n"), 1;
  auto pair = adapter->request_device({"bench device"});
  if (!pair) return std::fprintf(stderr, "no device: %s\n", pair.error().c_str()), 1;
  const gpu::Device device = pair->first;
  const gpu::Queue queue = pair->second;

  // The headless outputs' format; measured again before every row, so load
  // on the machine moves both sides of a ratio alike.
  std::optional<bench::RenderFloor> render_floor;
  {
    gpu::ContextScope scope(device);
    render_floor.emplace(device, queue, gpu::TextureFormat::Rgba8Unorm, kWidth, kHeight);
  }
  auto floor_now = [&] {
    gpu::ContextScope scope(device);
    return render_floor->median_ms();
  };
  std::printf("GPU: %s; floor: full-screen textured blit + read-back at 1920x1080, measured before each row\n",
              adapter->info().name.c_str());

  Bench bench(*instance, device, queue);
  {
    const BenchClip clip(30, 5);
    std::printf("\n1080p HAP clips at 30 fps, playing, %.0f s a row; medians in ms\n", seconds_per_row);
    std::printf("%5s %7s %8s %8s %8s %13s %15s %11s %11s\n", "clips", "outputs", "floor", "tick", "period",
                "tick / floor", "period / floor", "tick / 1st", "least / 1st");
    for (int clips : {1, 4, 8}) {
      double one_output_tick = 0;
      for (int outputs = 1; outputs <= 4; ++outputs) {
        const double floor = floor_now();
        NativeEngine& engine = bench.fresh_engine(outputs);
        std::vector<NativeClip> layered;
        for (int i = 0; i < clips; ++i) {
          // Offsets apart, so every clip has a decoder of its own.
          layered.push_back(clip.clip("seq:clip-" + std::to_string(i), 0, i * 0.1, 1000, i == 0 ? 1.0f : 0.5f));
        }
        apply_native_timeline(engine, playing_timeline(std::move(layered), outputs));
        std::vector<double> ticks, periods;
        bench.play(1.0, ticks, periods, [] {});  // decoders start and fill their rings
        ticks.clear();
        periods.clear();
        bench.play(seconds_per_row, ticks, periods, [] {});
        const double tick = median(ticks), period = median(periods);
        if (outputs == 1) one_output_tick = tick;
        // Each further output warps and presents a frame of its own: at
        // least one floor (a full-screen draw and the headless present's
        // read-back), however much of the tick it shares.
        const double least = one_output_tick + (outputs - 1) * floor;
        std::printf("%5d %7d %8.2f %8.2f %8.2f %12.2fx %14.2fx %10.2fx %10.2fx\n", clips, outputs, floor, tick, period,
                    tick / floor, period / floor, tick / one_output_tick, least / one_output_tick);
      }
    }
    bench.drop_engine();
  }

  {
    const BenchClip clip(60, 5);
    const double floor = floor_now();
    NativeEngine& engine = bench.fresh_engine(1);
    // 30 s from six runs of the 5 s clip, one after the other.
    std::vector<NativeClip> runs;
    for (int i = 0; i < 6; ++i) runs.push_back(clip.clip("seq:run-" + std::to_string(i), i * 5.0, 0, 5.0, 1.0f));
    apply_native_timeline(engine, playing_timeline(std::move(runs), 1));
    std::set<std::pair<double, int64_t>> shown;  // (clip start, frame index)
    double reached_ms = 0;
    std::vector<double> ticks, periods;
    bench.play(30.0, ticks, periods, [&] {
      const NativeDiagnosticsSnapshot d = bench.diagnostics();
      if (d.displayedFrameIndex >= 0) shown.insert({std::floor(d.currentTimeMs / 5000.0), d.displayedFrameIndex});
      reached_ms = std::max(reached_ms, d.currentTimeMs);
    });
    const NativeDiagnosticsSnapshot d = bench.diagnostics();
    // Frames due up to the time the clock reached: the first frame comes a tick
    // or two after the 30 s start, so the last ones would otherwise count as missed.
    const double due = std::min(30.0 * 60, std::floor(reached_ms * 60 / 1000.0) + 1);
    std::printf("\n30 s of a 60 fps 1080p HAP clip, one output\n");
    std::printf("frames shown / due: %zu / %.0f = %.3f (goal: 1.000 on an 8-core machine)\n", shown.size(), due,
                shown.size() / due);
    std::printf("frame-window hit rate: %.3f (%llu hits, %llu misses); dropped frames %llu\n", d.cacheHitRate,
                static_cast<unsigned long long>(d.cacheHits), static_cast<unsigned long long>(d.cacheMisses),
                static_cast<unsigned long long>(d.droppedFrames));
    std::printf("floor %.2f ms; tick %.2f ms (%.2fx floor), period %.2f ms (%.2fx floor)\n", floor, median(ticks), median(ticks) / floor,
                median(periods), median(periods) / floor);
    bench.drop_engine();
  }
  const auto report = device.validation_report();
  std::printf("\nvalidation errors: %llu\n", static_cast<unsigned long long>(report.count));
  return 0;
}

}  // namespace
}  // namespace qiro::engine_bench

int main(int argc, char** argv) {
  double seconds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
  }
  try {
    return qiro::engine_bench::run(std::max(seconds, 0.5));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine_bench: %s\n", error.what());
    return 1;
  }
}
