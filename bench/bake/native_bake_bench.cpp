// Native bake throughput at 1920 x 1080, 30 fps: the engine renders every
// exact frame of a HAP clip on the GPU layer (llvmpipe where there is no GPU),
// reads it back and writes it into the streaming encoder, through the
// dispatcher as the page calls it; against two floors with the same encoder
// settings: ffmpeg encoding the same clip directly (nothing composed), and
// what a user would run instead, ffmpeg decoding the clip, warping it onto
// the surface's corners on the processor (its `perspective` filter) and
// encoding it. The same frames rendered and read back without the encoder
// show how far overlapping the encoding could take the bake. Prints the
// ratios; asserts nothing.
// Usage: native_bake_bench [seconds of clip] (4 by default), in rounds that
// take turns, the best of each side kept.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bake/dispatch_rig.h"
#include "bench/bake/direct_encode.h"
#include "native_engine/bake_frame.h"
#include "native_engine/engine_commands.h"
#include "native_engine/native_engine_state.h"
#include "records/native_timeline_state_json.h"
#include "tests/engine/full_frame_timeline.h"
#include "platform/system/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kFps = 30;
constexpr double kAspect = double(kWidth) / kHeight;

// Where the surface puts the sequence's corners on the output, in canvas units
// (the output spans x 0..aspect, y 0..1): a keystone, so the warp resamples.
constexpr qiro::NativeQuad kSurfaceCorners = {{0.10 * kAspect, 0.05}, {0.95 * kAspect, 0.0}, {0.0, 1.0}, {kAspect, 0.92}};

// The same corners in output pixels, for ffmpeg's `perspective` filter, which
// sends the input's corners to them.
std::string perspective_filter() {
  const qiro::NativeQuad& q = kSurfaceCorners;
  char text[256];
  std::snprintf(text, sizeof text, "perspective=x0=%.1f:y0=%.1f:x1=%.1f:y1=%.1f:x2=%.1f:y2=%.1f:x3=%.1f:y3=%.1f:sense=destination",
                q.topLeft.x * kHeight, q.topLeft.y * kHeight, q.topRight.x * kHeight, q.topRight.y * kHeight,
                q.bottomLeft.x * kHeight, q.bottomLeft.y * kHeight, q.bottomRight.x * kHeight, q.bottomRight.y * kHeight);
  return text;
}

// One full-size clip on a keystoned surface.
qiro::NativeTimelineState timeline_of(const fs::path& clip_path, double seconds) {
  qiro::NativeClip clip;
  clip.id = "seq:clip";
  clip.sequenceId = "seq";
  clip.path = clip_path.string();
  clip.duration = seconds;
  clip.opacity = 1;
  clip.isVideo = true;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.fps = kFps;
  clip.transform = qiro::engine_testing::canvas_rect(0, 0, kAspect, 1);
  qiro::NativeTimelineState state = qiro::engine_testing::full_frame_timeline(kWidth, kHeight, {clip});
  state.surfaces.front().outputTransform = kSurfaceCorners;
  return state;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double run_seconds(const std::vector<std::string>& command, const char* what) {
  const auto start = Clock::now();
  auto run = qiro::process::run_capturing(command);
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
  return seconds_since(start);
}

bool answered_ok(const std::shared_ptr<qiro::webview::CapturedAnswer>& answer, const char* what) {
  answer->wait(std::chrono::minutes(5));
  if (answer->ok()) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, answer->error().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = std::max(argc > 1 ? std::atoi(argv[1]) : 4, 1);
  const int frames = static_cast<int>(seconds * kFps);
  const int rounds = 3;
  const bake_bench::ScratchFolder folder{fs::temp_directory_path(), "qiro-native-bake-bench"};
  const fs::path& scratch = folder.path();

  const fs::path clip = scratch / "clip-hap.mov";
  auto made = qiro::process::run_capturing({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(seconds),
                                            "-c:v", "hap", clip.string()});
  if (!made || !made->status.success()) return std::fprintf(stderr, "ffmpeg could not make the clip\n"), 1;

  bake_bench::DispatchRig rig{scratch / "local-data"};
  qiro::webview::FakeHost& host = rig.host;
  host.add_window({.label = "main"});

  // The yardstick: the streaming encoder's own settings on the clip itself.
  std::vector<std::string> direct =
      bake_bench::direct_encode_command(clip.string(), (scratch / "direct.mp4").string(), kWidth, kHeight, kFps);

  // What a user would run instead: the same encoder after a warp on the processor.
  std::vector<std::string> warped = direct;
  const auto filter = std::find(warped.begin(), warped.end(), "-vf");
  if (filter == warped.end()) {
    warped.insert(warped.begin() + 4, {"-vf", perspective_filter()});
  } else {
    *(filter + 1) = perspective_filter() + "," + *(filter + 1);  // before the encoder's own colour conversion
  }
  for (std::string& arg : warped)
    if (arg == (scratch / "direct.mp4").string()) arg = (scratch / "warped.mp4").string();

  double native_seconds = 1e9, render_seconds = 1e9, direct_seconds = 1e9, warped_seconds = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto prepared = host.invoke("prepare_output_bake", {{"projectId", "bench"}, {"outputId", "out"},
                                                        {"sequenceId", "seq"}, {"duration", double(seconds)},
                                                        {"fps", kFps}, {"width", kWidth}, {"height", kHeight}});
    if (!answered_ok(prepared, "prepare_output_bake")) return 1;
    const std::string directory = json::parse(prepared->body()).at("directory");
    const auto native_start = Clock::now();
    if (!answered_ok(host.invoke("start_native_output_bake",
                                 {{"request", json::parse(to_ordered_json(qiro::NativeOutputBakeStartRequest{
                                                                   directory, "out", kWidth, kHeight, kFps,
                                                                   timeline_of(clip, seconds)})
                                                                   .dump())}}),
                     "start_native_output_bake")) {
      return 1;
    }
    for (int i = 0; i < frames; ++i) {
      if (!answered_ok(host.invoke("render_native_output_bake_frame",
                                   {{"directory", directory}, {"outputId", "out"}, {"width", kWidth},
                                    {"height", kHeight}, {"frameIndex", i}, {"targetTime", i / kFps}}),
                       "render_native_output_bake_frame")) {
        return 1;
      }
    }
    native_seconds = std::min(native_seconds, seconds_since(native_start));

    // The same frames again in the same bake, rendered and read back but
    // never written: how fast the bake could go with its encoding wholly
    // overlapped.
    {
      auto engine = qiro::lock_native_engine(rig.state, "bench");
      qiro::NativeEngine& running = **engine;
      const std::string scene = running.bakes.begin()->first;
      const auto render_start = Clock::now();
      for (int i = 0; i < frames; ++i) {
        auto frame = qiro::render_bake_frame(running, {}, scene, "out", kWidth, kHeight, i, i / kFps, std::nullopt);
        if (!frame) return std::fprintf(stderr, "bake frame failed: %s\n", frame.error().c_str()), 1;
      }
      render_seconds = std::min(render_seconds, seconds_since(render_start));
    }
    if (!answered_ok(host.invoke("finish_native_output_bake", {{"directory", directory}}), "finish")) return 1;

    direct_seconds = std::min(direct_seconds, run_seconds(direct, "ffmpeg on the clip"));
    warped_seconds = std::min(warped_seconds, run_seconds(warped, "ffmpeg warping the clip"));
  }

  const double native_fps = frames / native_seconds, direct_fps = frames / direct_seconds,
               warped_fps = frames / warped_seconds, render_fps = frames / render_seconds;
  std::printf("frames: %d of a 1920x1080 30 fps HAP clip on a keystoned surface, best of %d rounds\n", frames, rounds);
  std::printf("native bake (render, read-back, encoder): %.1f fps\n", native_fps);
  std::printf("native render and read-back alone:        %.1f fps (the bake with its encoding wholly overlapped)\n",
              render_fps);
  std::printf("ffmpeg encoding the clip directly:        %.1f fps (nothing composed)\n", direct_fps);
  std::printf("ffmpeg decode, perspective warp, encode:  %.1f fps (what a user would run instead)\n", warped_fps);
  std::printf("ratio (native bake / direct): %.3f\n", native_fps / direct_fps);
  std::printf("ratio (native bake / decode, warp, encode): %.3f (goal: at least 1.0)\n", native_fps / warped_fps);
  std::printf("ratio (render and read-back alone / decode, warp, encode): %.3f\n", render_fps / warped_fps);
  return 0;
}
