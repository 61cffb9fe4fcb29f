// Streaming bake throughput at 1920 x 1080 on the native path alone: frames
// handed to the dispatcher as a raw request body, as the webview delivers
// them, through write_output_bake_raw_frame into ffmpeg; against two floors
// with the same encoder options, run in turn with it: bare ffmpeg fed the
// same frames through a pipe of the size ours gets, and ffmpeg reading them
// from a file. Prints the ratios; asserts nothing.
// Usage: native_stream_bench [frames] [scratch folder] [rounds]
// (default 120 frames in the temporary folder, 5 rounds; /dev/shm keeps the
// disk out).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bake/dispatch_rig.h"
#include "bake/ffmpeg_child.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/process.h"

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Bare ffmpeg with the encoder's arguments, its input pipe enlarged as ours
// is, fed the frames by this thread. Answers the pipe's capacity.
size_t encode_through_pipe(std::vector<std::string> argv, const std::vector<std::vector<uint8_t>>& pool, int frames) {
  qiro::process::SpawnOptions options;
  options.argv = std::move(argv);
  options.pipe_stdin = true;
  options.stdout_mode = qiro::process::OutputMode::Null;
  options.stderr_mode = qiro::process::OutputMode::Null;
  auto child = qiro::process::Child::spawn(options);
  if (!child) throw std::runtime_error("ffmpeg through a pipe: " + child.error());
  auto input = child->take_stdin();
  const size_t capacity = input->enlarge(pool[0].size());
  for (int i = 0; i < frames; ++i) {
    if (auto written = input->write_all(std::span(pool[i % pool.size()])); !written) {
      throw std::runtime_error("ffmpeg through a pipe: " + written.error());
    }
  }
  input->close();
  auto status = child->wait();
  if (!status || !status->success()) throw std::runtime_error("ffmpeg through a pipe failed");
  return capacity;
}

bool answered_ok(const std::shared_ptr<qiro::webview::CapturedAnswer>& answer, const char* what) {
  answer->wait(std::chrono::minutes(5));
  if (answer->ok()) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, answer->error().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const bake_bench::ScratchFolder folder{argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path(), "qiro-bake-bench"};
  const fs::path& scratch = folder.path();
  qiro::process::ignore_sigpipe();

  std::vector<std::vector<uint8_t>> pool;
  for (int i = 0; i < kDistinctFrames; ++i) pool.push_back(make_frame(i));

  bake_bench::DispatchRig rig{scratch / "local-data"};
  qiro::webview::FakeHost& host = rig.host;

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
  auto pipe_args = qiro::bake::streaming_encoder_arguments(kWidth, kHeight, kFps, (scratch / "from-pipe.mp4").string());
  pipe_args.insert(pipe_args.begin(), "ffmpeg");

  // Ours: prepare, start, every frame, finish, as the bake workflow runs them.
  auto stream = [&]() -> double {
    auto prepared = host.invoke("prepare_output_bake", {{"projectId", "bench"}, {"outputId", "output"},
                                                        {"sequenceId", "s"}, {"duration", frames / kFps},
                                                        {"fps", kFps}, {"width", kWidth}, {"height", kHeight}});
    if (!answered_ok(prepared, "prepare_output_bake")) throw std::runtime_error("prepare failed");
    const std::string directory = nlohmann::json::parse(prepared->body()).at("directory");
    const auto start = Clock::now();
    if (!answered_ok(host.invoke("start_output_bake_encoder", {{"directory", directory}, {"outputId", "output"},
                                                                {"width", kWidth}, {"height", kHeight}, {"fps", kFps}}),
                     "start_output_bake_encoder")) {
      throw std::runtime_error("start failed");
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
        throw std::runtime_error("frame failed");
      }
    }
    if (!answered_ok(host.invoke("finish_output_bake_encoder", {{"directory", directory}}), "finish")) {
      throw std::runtime_error("finish failed");
    }
    return seconds_since(start) - body_copy_seconds;
  };
  size_t capacity = 0;
  auto through_pipe = [&] {
    const auto start = Clock::now();
    capacity = encode_through_pipe(pipe_args, pool, frames);
    return seconds_since(start);
  };
  auto from_file = [&] {
    const auto start = Clock::now();
    auto run = qiro::process::run_capturing(file_args);
    if (!run || !run->status.success()) throw std::runtime_error("ffmpeg from a file failed");
    return seconds_since(start);
  };

  double load = 0;
  getloadavg(&load, 1);
  std::printf("frames: %d at %ux%u RGBA, %d rounds, load average %.1f\n", frames, kWidth, kHeight, rounds, load);
  std::vector<double> ours_fps, pipe_fps, file_fps, pipe_ratios, file_ratios;
  try {
    for (int round = 0; round < rounds; ++round) {
      // Turn by turn, the order rotating, so load on the machine hits all three alike.
      double seconds[3] = {};
      const std::function<double()> runs[3] = {stream, through_pipe, from_file};
      for (int k = 0; k < 3; ++k) {
        const int which = (round + k) % 3;
        seconds[which] = runs[which]();
      }
      ours_fps.push_back(frames / seconds[0]);
      pipe_fps.push_back(frames / seconds[1]);
      file_fps.push_back(frames / seconds[2]);
      pipe_ratios.push_back(seconds[1] / seconds[0]);
      file_ratios.push_back(seconds[2] / seconds[0]);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "native_stream_bench: %s\n", error.what());
    return 1;
  }
  auto spread = [](const std::vector<double>& v) {
    return std::to_string(*std::min_element(v.begin(), v.end())).substr(0, 4) + ".." +
           std::to_string(*std::max_element(v.begin(), v.end())).substr(0, 4);
  };
  std::printf("pipe capacity ours and the pipe floor get: %zu bytes (a frame is %zu)\n", capacity, pool[0].size());
  std::printf("request body -> dispatcher -> ffmpeg: %.1f fps (median)\n", median(ours_fps));
  std::printf("bare ffmpeg through a pipe:           %.1f fps\n", median(pipe_fps));
  std::printf("ffmpeg from a file:                   %.1f fps\n", median(file_fps));
  std::printf("ratio native path / pipe floor: %.3f (%s)\n", median(pipe_ratios), spread(pipe_ratios).c_str());
  std::printf("ratio native path / file floor: %.3f (%s)\n", median(file_ratios), spread(file_ratios).c_str());
  return 0;
}
