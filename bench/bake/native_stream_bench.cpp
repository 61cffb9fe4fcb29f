// Streaming bake throughput at 1920 x 1080 on the native path alone: frames
// handed to the dispatcher as a raw request body, as the webview delivers
// them, through write_output_bake_raw_frame into ffmpeg; against ffmpeg
// encoding the same frames from a file with the same options. Prints the
// ratio; asserts nothing. Usage: native_stream_bench [frames] [scratch folder]
// (default 120 frames in the temporary folder; /dev/shm keeps the disk out).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/bake/encoder_arguments.h"
#include "lib/bake/output_bake_processes.h"
#include "lib/dispatch/dispatch_context.h"
#include "lib/dispatch/dispatcher.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/process.h"
#include "platform/system/task_pool.h"
#include "platform/webview/fake_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kFps = 30;
constexpr int kDistinctFrames = 8;

// Moving gradients, the same pattern the page-side benchmark sends.
std::vector<uint8_t> make_frame(int index) {
  std::vector<uint8_t> bytes(size_t{kWidth} * kHeight * 4);
  size_t o = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x, o += 4) {
      bytes[o] = static_cast<uint8_t>(x + index * 16);
      bytes[o + 1] = static_cast<uint8_t>(y + index * 8);
      bytes[o + 2] = static_cast<uint8_t>((x ^ y) + index * 32);
      bytes[o + 3] = 255;
    }
  }
  return bytes;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool answered_ok(const std::shared_ptr<qiro::webview::CapturedAnswer>& answer, const char* what) {
  answer->wait(std::chrono::minutes(5));
  if (answer->ok()) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, answer->error().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 120;
  const int rounds = 3;
  std::string pattern = ((argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path()) / "qiro-bake-bench-XXXXXX").string();
  const fs::path scratch = mkdtemp(pattern.data());

  std::vector<std::vector<uint8_t>> pool;
  for (int i = 0; i < kDistinctFrames; ++i) pool.push_back(make_frame(i));

  qiro::webview::FakeHost host;
  host.set_app_local_data_dir(scratch / "local-data");
  qiro::NativeEngineState state = qiro::make_native_engine_state();
  qiro::OutputBakeProcesses processes;
  qiro::BlockingRunner blocking;
  qiro::TaskPool tasks{1};
  qiro::dispatch::DispatchContext context{host, state, processes, tasks, blocking};
  host.set_command_handler(
      [&](qiro::webview::IpcRequest&& request) { return qiro::dispatch::invoke_dispatcher(std::move(request), context); });

  const fs::path file = scratch / "frames.rgba";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < frames; ++i) {
      out.write(reinterpret_cast<const char*>(pool[i % kDistinctFrames].data()),
                static_cast<std::streamsize>(pool[0].size()));
    }
  }
  auto file_args = qiro::bake::streaming_encoder_arguments(kWidth, kHeight, kFps, (scratch / "from-file.mp4").string());
  for (auto& arg : file_args) {
    if (arg == "pipe:0") arg = file.string();
  }
  file_args.insert(file_args.begin(), "ffmpeg");

  // Alternating rounds, best of each: other load on the machine only slows a run down.
  double stream_seconds = 1e9, file_seconds = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto prepared = host.invoke("prepare_output_bake", {{"projectId", "bench"}, {"outputId", "output"},
                                                        {"sequenceId", "s"}, {"duration", frames / kFps},
                                                        {"fps", kFps}, {"width", kWidth}, {"height", kHeight}});
    if (!answered_ok(prepared, "prepare_output_bake")) return 1;
    const std::string directory = nlohmann::json::parse(prepared->body()).at("directory");
    const auto stream_start = Clock::now();
    if (!answered_ok(host.invoke("start_output_bake_encoder", {{"directory", directory}, {"outputId", "output"},
                                                                {"width", kWidth}, {"height", kHeight}, {"fps", kFps}}),
                     "start_output_bake_encoder")) {
      return 1;
    }
    double body_copy_seconds = 0;
    for (int i = 0; i < frames; ++i) {
      // The webview hands over a body of its own for every request; its copy is not counted.
      const auto copy_start = Clock::now();
      std::vector<uint8_t> body = pool[i % kDistinctFrames];
      body_copy_seconds += seconds_since(copy_start);
      if (!answered_ok(host.invoke_bytes("write_output_bake_raw_frame", std::move(body), "main",
                                         {{"x-output-bake-directory", directory}}),
                       "write_output_bake_raw_frame")) {
        return 1;
      }
    }
    if (!answered_ok(host.invoke("finish_output_bake_encoder", {{"directory", directory}}), "finish")) return 1;
    stream_seconds = std::min(stream_seconds, seconds_since(stream_start) - body_copy_seconds);

    const auto file_start = Clock::now();
    auto run = qiro::process::run_capturing(file_args);
    if (!run || !run->status.success()) {
      std::fprintf(stderr, "ffmpeg from a file failed\n");
      return 1;
    }
    file_seconds = std::min(file_seconds, seconds_since(file_start));
  }

  const double stream_fps = frames / stream_seconds;
  const double file_fps = frames / file_seconds;
  std::printf("frames: %d at %ux%u RGBA, best of %d rounds\n", frames, kWidth, kHeight, rounds);
  std::printf("request body -> dispatcher -> ffmpeg: %.1f fps\n", stream_fps);
  std::printf("ffmpeg from a file:                   %.1f fps\n", file_fps);
  std::printf("ratio (native path / file): %.3f\n", stream_fps / file_fps);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
