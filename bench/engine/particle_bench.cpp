// Particle frames at the inspector's limits, drawn as the tick draws them,
// against a floor measured in the same run: filling a transparent frame of
// the same size (what every particle frame costs before its first particle).
// Asserts nothing; not part of the test run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "native_engine/particles.h"
#include "tests/engine/storm_emitter.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one.empty() ? "?" : one;
}

qiro::NativeClip inspector_limits_clip(const char* render_mode) {
  qiro::NativeClip clip;
  clip.id = "storm";
  clip.width = 1920;
  clip.height = 1080;
  clip.duration = 100;
  clip.alphaMode = qiro::NativeAlphaMode::Straight;
  clip.particle = qiro::engine_testing::storm_emitter(render_mode);
  return clip;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 60;
  const size_t bytes = qiro::frame_byte_size_of(1920, 1080, true);
  std::printf("%d frames each, load average %s\n", frames, load_average().c_str());
  std::printf("%-12s %8s %8s %8s %8s %9s %9s\n", "mode", "t", "frame", "floor", "ratio", "drawn", "pixels");
  for (const char* mode : {"softSprites", "points", "streaks"}) {
    const qiro::NativeClip clip = inspector_limits_clip(mode);
    for (double t : {0.5, 30.0, 59.0}) {
      std::vector<double> frame_ms, floor_ms;
      qiro::ParticleDrawing drawing;
      for (int i = 0; i < frames; ++i) {
        // Floor and frame one after the other, so load moves both alike.
        auto start = Clock::now();
        auto floor = qiro::FrameBytes::allocate(bytes);
        std::memset(floor->data(), 16, 1920 * 1080);
        std::memset(floor->data() + 1920 * 1080, 128, 2 * 960 * 540);
        std::memset(floor->data() + 1920 * 1080 + 2 * 960 * 540, 0, 1920 * 1080);
        floor_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        const double at = t + i / 60.0;
        qiro::DecodedFrame frame = qiro::render_particle_frame(clip, at, &drawing);
        frame_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      const double f = median(frame_ms), fl = median(floor_ms);
      std::printf("%-12s %8.1f %8.2f %8.2f %7.1fx %9llu %9llu\n", mode, t, f, fl, fl > 0 ? f / fl : 0.0,
                  static_cast<unsigned long long>(drawing.drawn), static_cast<unsigned long long>(drawing.pixels));
    }
  }
  std::printf("load average %s\n", load_average().c_str());
  return 0;
}
