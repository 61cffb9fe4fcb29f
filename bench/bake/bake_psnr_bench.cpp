// How much of a clip's picture a bake keeps: PSNR, in RGB as ffmpeg reads
// each file by what it declares, of a native bake and of a script-road bake
// of a 1920 x 1080 30 fps HAP clip against the clip itself, beside a plain
// re-encode of the clip with the same encoder settings. The native bake plays
// the clip through the engine's decoder and compositor; the script road gets
// the clip's own RGBA frames, as the page's capture gives them, through the
// dispatcher. Prints the figures and the gaps (goal: each bake within 3 dB
// of the plain re-encode); asserts nothing.
// Usage: bake_psnr_bench [seconds of clip] [grain] (2 s and grain 2 by
// default; grain is the strength of ffmpeg's noise filter, 0 for none).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bake/dispatch_rig.h"
#include "bench/bake/direct_encode.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/process.h"
#include "records/native_timeline_state_json.h"
#include "tests/engine/full_frame_timeline.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kFps = 30;

std::string run_or_exit(const std::vector<std::string>& command, const char* what) {
  auto run = qiro::process::run_capturing(command);
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "%s failed: %s\n", what, run ? run->stderr_bytes.c_str() : run.error().c_str());
    std::exit(1);
  }
  return run->stdout_bytes + run->stderr_bytes;
}

json answer_or_exit(qiro::webview::FakeHost& host, const std::string& command, json args) {
  auto answer = host.invoke(command, std::move(args));
  answer->wait(std::chrono::minutes(5));
  if (!answer->ok()) {
    std::fprintf(stderr, "%s failed: %s\n", command.c_str(), answer->error().c_str());
    std::exit(1);
  }
  return json::parse(answer->body());
}

// The average PSNR over every frame, both files read into RGB by ffmpeg.
double rgb_psnr(const fs::path& video, const fs::path& reference) {
  const std::string log = run_or_exit({"ffmpeg", "-hide_banner", "-i", video.string(), "-i", reference.string(),
                                       "-lavfi", "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr", "-f", "null",
                                       "-"},
                                      "ffmpeg psnr");
  const size_t at = log.rfind("average:");
  return at == std::string::npos ? 0.0 : std::atof(log.c_str() + at + 8);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = std::max(argc > 1 ? std::atoi(argv[1]) : 2, 1);
  const int frames = static_cast<int>(seconds * kFps);
  const int grain = std::max(argc > 2 ? std::atoi(argv[2]) : 2, 0);
  const bake_bench::ScratchFolder folder{fs::temp_directory_path(), "qiro-bake-psnr-bench"};
  const fs::path& scratch = folder.path();

  // Moving test pictures with a camera's grain, so the encoder has detail to keep.
  const fs::path clip = scratch / "clip-hap.mov";
  run_or_exit({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(seconds) +
                   (grain > 0 ? ",noise=allf=t:alls=" + std::to_string(grain) : ""),
               "-c:v", "hap", clip.string()},
              "making the clip");

  bake_bench::DispatchRig rig{scratch / "local-data"};
  qiro::webview::FakeHost& host = rig.host;
  host.add_window({.label = "main"});
  const auto prepare = [&](const std::string& output) {
    return answer_or_exit(host, "prepare_output_bake",
                          {{"projectId", "bench"}, {"outputId", output}, {"sequenceId", "seq"},
                           {"duration", double(seconds)}, {"fps", kFps}, {"width", kWidth}, {"height", kHeight}})
        .at("directory")
        .get<std::string>();
  };

  const fs::path plain = scratch / "plain.mp4";
  run_or_exit(bake_bench::direct_encode_command(clip.string(), plain.string(), kWidth, kHeight, kFps), "plain re-encode");

  // The native road: the clip full frame, through the engine.
  const std::string native_folder = prepare("out");  // the output of full_frame_timeline
  qiro::NativeClip native_clip;
  native_clip.id = "seq:clip";
  native_clip.sequenceId = "seq";
  native_clip.path = clip.string();
  native_clip.duration = seconds;
  native_clip.opacity = 1;
  native_clip.isVideo = true;
  native_clip.width = kWidth;
  native_clip.height = kHeight;
  native_clip.fps = kFps;
  native_clip.transform = qiro::engine_testing::canvas_rect(0, 0, double(kWidth) / kHeight, 1);
  const auto timeline = qiro::engine_testing::full_frame_timeline(kWidth, kHeight, {native_clip});
  answer_or_exit(host, "start_native_output_bake",
                 {{"request", json::parse(to_ordered_json(qiro::NativeOutputBakeStartRequest{
                                                              native_folder, "out", kWidth, kHeight, kFps, timeline})
                                              .dump())}});
  for (int i = 0; i < frames; ++i) {
    answer_or_exit(host, "render_native_output_bake_frame",
                   {{"directory", native_folder}, {"outputId", "out"}, {"width", kWidth}, {"height", kHeight},
                    {"frameIndex", i}, {"targetTime", i / kFps}});
  }
  const fs::path native = answer_or_exit(host, "finish_native_output_bake", {{"directory", native_folder}}).get<std::string>();

  // The script road: the clip's own RGBA frames into the streaming encoder.
  const fs::path rgba = scratch / "frames.rgba";
  run_or_exit({"ffmpeg", "-v", "error", "-i", clip.string(), "-f", "rawvideo", "-pix_fmt", "rgba", rgba.string()},
              "decoding the clip");
  const std::string script_folder = prepare("script");
  answer_or_exit(host, "start_output_bake_encoder",
                 {{"directory", script_folder}, {"outputId", "script"}, {"width", kWidth}, {"height", kHeight},
                  {"fps", kFps}});
  std::ifstream frames_in(rgba, std::ios::binary);
  for (std::vector<uint8_t> frame(size_t{kWidth} * kHeight * 4);
       frames_in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));) {
    auto answer = host.invoke_bytes("write_output_bake_raw_frame", frame, "main",
                                    {{"x-output-bake-directory", script_folder}});
    answer->wait(std::chrono::minutes(5));
    if (!answer->ok()) return std::fprintf(stderr, "frame write failed: %s\n", answer->error().c_str()), 1;
  }
  const fs::path script = answer_or_exit(host, "finish_output_bake_encoder", {{"directory", script_folder}}).get<std::string>();

  const double plain_db = rgb_psnr(plain, clip), native_db = rgb_psnr(native, clip), script_db = rgb_psnr(script, clip);
  std::printf("frames: %d of a 1920x1080 30 fps HAP clip (test pictures, grain %d), PSNR in RGB against the clip\n",
              frames, grain);
  std::printf("plain re-encode, the bake's encoder settings: %.2f dB\n", plain_db);
  std::printf("native bake:                                 %.2f dB (%.2f dB from the plain re-encode; goal: within 3)\n",
              native_db, plain_db - native_db);
  std::printf("script-road bake:                            %.2f dB (%.2f dB from the plain re-encode; goal: within 3)\n",
              script_db, plain_db - script_db);
  return 0;
}
