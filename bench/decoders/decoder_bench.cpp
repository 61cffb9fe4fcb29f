// Measures the two decoder back ends on 1080p clips and prints each figure as
// a ratio against the ffmpeg program doing the same work. Asserts nothing.
//   decoder_bench [--rounds N] [--only ring|in-process|child-process|seek]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_clips.h"
#include "decoder_runs.h"
#include "native_engine/libav_decoder/libav_threads.h"
#include "platform/system/process.h"

namespace decoder_bench {
namespace {

// Sorts its own copy, so the caller's order is kept. `values` must not be empty. An even count
// averages the middle two: 1, 2, 4, 8 give 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// -1 stands for no reading, so that it cannot pass for an idle machine's 0.
double load_average() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

// Ours and the yardstick run in turn, and the ratio is taken pair by pair,
// so a drift in the machine's speed moves both sides of each ratio alike.
template <class Ours, class Yardstick>
void compare_fps(const BenchClip& clip, int rounds, Ours ours, Yardstick yardstick) {
  ours();  // warm-up: file cache, first-use costs
  yardstick();
  std::vector<double> ours_fps, yardstick_fps, ratios;
  for (int round = 0; round < rounds; ++round) {
    // Declarators are evaluated left to right, so our run has returned before the yardstick's
    // starts.
    const TimedDecode a = ours(), b = yardstick();
    ours_fps.push_back(a.fps());
    yardstick_fps.push_back(b.fps());
    ratios.push_back(a.fps() / b.fps());
  }
  // The printed ratio is the median of the pair ratios and need not equal the quotient of the two
  // medians beside it: 100, 120, 300 fps against 100, 200, 150 have medians of 120 and 150, a
  // quotient of 0.8, but pair ratios of 1.0, 0.6 and 2.0, so 1.00 is printed.
  std::printf("  %-16s %8.1f fps  %8.1f fps  ratio %.2f  (min %.2f, max %.2f)\n", clip.name.c_str(), median(ours_fps),
              median(yardstick_fps), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
}

// The seed is fixed, so clips of the same length get the same targets, for both back ends. The
// loop is sure to end only if each frame has another more than 40 away, which takes 82 frames: in
// a clip of 81, frame 40 would have none. The shortest clip used for seeks has 150.
std::vector<int> seek_targets(const BenchClip& clip) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> frame(0, clip.frames - 1);
  std::vector<int> targets;
  while (targets.size() < 12) {
    const int target = frame(random);
    // Far enough from the previous one that reading on cannot reach it.
    if (targets.empty() || std::abs(target - targets.back()) > 40) targets.push_back(target);
  }
  return targets;
}

// Prints the load before the clips are made, so that their encoding doesn't show in it. The clips
// are made whichever section is asked for, and live until this returns or throws.
int run(int rounds, const std::string& only) {
  auto wanted = [&](const char* section) { return only.empty() || only == section; };
  std::printf("decoder benchmark: %ux%u at %.0f fps, %u cores, median of %d rounds, load average %.1f\n", kWidth,
              kHeight, kFps, std::thread::hardware_concurrency(), rounds, load_average());
  std::printf("making clips with ffmpeg...\n");
  const BenchClips clips;
  const std::vector<const BenchClip*> fps_clips = {&clips.hap(), &clips.hap_alpha(), &clips.h264_gop30()};
  const std::vector<const BenchClip*> libav_clips = {&clips.hap(), &clips.hap_alpha(), &clips.h264_gop30(),
                                                     &clips.hap_4k()};

  if (wanted("ring")) {
    std::printf("\nring memory while playing (budget %llu MiB, one clip)\n",
                static_cast<unsigned long long>(kBudgetBytes >> 20));
    std::printf("  %-12s %-16s %9s %9s %12s %14s %12s\n", "decoder", "clip", "capacity", "held", "held/cap",
                "heap growth", "growth/cap");
    for (Backend backend : {Backend::Libav, Backend::Cli}) {
      for (const BenchClip* clip : {&clips.hap(), &clips.hap_alpha(), &clips.h264_gop30()}) {
        const RingMemory m = playing_ring_memory(backend, *clip);
        // The size of a full ring, against which heap growth is set: 20 frames of 3 MiB make 60
        // MiB, so a growth of 75 MiB prints as 1.25. The growth covers the decoder's other heap
        // allocations too.
        const double capacity_bytes = static_cast<double>(m.capacity_frames * m.frame_bytes);
        std::printf("  %-12s %-16s %6llu fr %6llu fr %12.2f %11.1f MiB %12.2f\n", backend_name(backend),
                    clip->name.c_str(), static_cast<unsigned long long>(m.capacity_frames),
                    static_cast<unsigned long long>(m.held_frames),
                    static_cast<double>(m.held_frames) / static_cast<double>(m.capacity_frames),
                    m.heap_growth_bytes / 1048576.0, m.heap_growth_bytes / capacity_bytes);
      }
    }
  }

  if (wanted("in-process")) {
    std::printf("\nin-process decoder against ffmpeg into /dev/null, same output format, start-up left out\n");
    std::printf(
        "ffmpeg with the decoder threads ours uses (HAP %d, H.264 1) and %d conversion threads, as ours "
        "(goal: ratio >= 0.95)\n",
        our_decoder_threads(clips.hap()), qiro::libav::thread_share(1));
    std::printf("  %-16s %12s  %12s\n", "clip", "LibavDecoder", "ffmpeg");
    for (const BenchClip* clip : libav_clips) {
      compare_fps(
          *clip, rounds, [&] { return libav_after_first_frame(*clip); },
          [&] { return ffmpeg_to_null(*clip, FfmpegThreads::LikeOurs); });
    }
    std::printf("ffmpeg with all its threads, what a user compares with (goal: HAP ratio >= 0.9; 4K >= 60 fps)\n");
    for (const BenchClip* clip : libav_clips) {
      compare_fps(
          *clip, rounds, [&] { return libav_after_first_frame(*clip); },
          [&] { return ffmpeg_to_null(*clip, FfmpegThreads::All); });
    }
  }

  if (wanted("child-process")) {
    std::printf(
        "\nchild-process decoder against its own ffmpeg command into a pipe, start-up in both (goal: ratio >= 0.95)\n");
    std::printf("  %-16s %12s  %12s\n", "clip", "CliDecoder", "ffmpeg pipe");
    for (const BenchClip* clip : fps_clips) {
      compare_fps(
          *clip, rounds,
          [&] {
            // Both sides count the same frames, so the ratio is the inverse of the times: 150
            // frames in 2.0 s against 1.9 s are 75.0 and 78.9 fps, ratio 0.95.
            return TimedDecode{decode_all_seconds(Backend::Cli, *clip), clip->frames};
          },
          [&] {
            return TimedDecode{cli_command_to_pipe_seconds(*clip), clip->frames};
          });
    }
  }

  if (wanted("seek")) {
    std::printf("\nseek to an exact frame, paused (12 targets each, 1 s or more apart)\n");
    std::printf("  %-12s %-16s %12s %12s\n", "decoder", "clip", "median ms", "max ms");
    for (Backend backend : {Backend::Libav, Backend::Cli}) {
      // From HAP, where each frame is a keyframe, to longer GOPs: frame 240 is a keyframe in the
      // GOP-30 clip, but 240 frames past one in the GOP-250 clip. `rounds` plays no part here; a
      // row is one pass over its targets.
      for (const BenchClip* clip : {&clips.hap(), &clips.h264_gop30(), &clips.h264_gop250()}) {
        const auto latencies = seek_latencies_ms(backend, *clip, seek_targets(*clip));
        std::printf("  %-12s %-16s %12.1f %12.1f\n", backend_name(backend), clip->name.c_str(), median(latencies),
                    *std::max_element(latencies.begin(), latencies.end()));
      }
    }
  }
  std::printf("\nload average at the end: %.1f\n", load_average());
  return 0;
}

}  // namespace
}  // namespace decoder_bench

int main(int argc, char** argv) {
  int rounds = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    // A flag with no value after it falls through to the usage text.
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      // atoi gives 0 for text that is no number, so 1 is the floor; it also keeps the lists in
      // compare_fps() from being empty.
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: decoder_bench [--rounds N] [--only ring|in-process|child-process|seek]\n");
      return 2;
    }
  }
  qiro::process::ignore_sigpipe();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, for a run that takes minutes
  // Catching here makes the stack unwind, so the clips' folder is removed on failure too; an
  // uncaught exception may end the program without that.
  try {
    return decoder_bench::run(rounds, only);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "decoder_bench: %s\n", error.what());
    return 1;
  }
}
