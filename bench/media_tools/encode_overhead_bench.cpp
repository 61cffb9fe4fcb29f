// Proxy and HAP conversion through the media tools against the bare ffmpeg
// command doing the same encode, on a 10 s 1920 x 1080 clip. Our overhead
// should be process start and the rename only; the ratios are printed at
// the end (goal: within 1.05). Measures only, asserts nothing.
//   build/bench/media_tools/media_tools_bench
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "media_tools/colour_description.h"
#include "media_tools/hap_conversion.h"
#include "media_tools/media_source.h"
#include "media_tools/video_proxy.h"
#include "platform/system/process.h"

namespace {

namespace fs = std::filesystem;

struct Workspace {
  fs::path folder;
  fs::path source;
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "qiro-encode-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    source = folder / "source-1080p.mp4";
    auto made = qiro::process::run_capturing({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc2=size=1920x1080:rate=30:duration=10", "-c:v", "libx264",
                                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", source.string()});
    if (!made || !made->status.success()) std::fprintf(stderr, "could not make the source clip\n");
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// Mean seconds per encode, by case and road.
std::map<std::string, std::map<std::string, double>> g_seconds;

struct EncodeCase {
  std::string name;
  std::vector<std::string> args;  // before the output
  std::string extension;
  std::function<void(const fs::path& cache)> ours;  // encodes into the cache folder
};

double seconds_of(const std::function<void()>& encode) {
  const auto start = std::chrono::steady_clock::now();
  encode();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the bare command and ours back to back, so a change in
// the machine's load hits both roads alike.
void register_case(const EncodeCase& c) {
  const fs::path cache = workspace().folder / ("cache-" + c.name);
  const fs::path bare_out = workspace().folder / ("bare-" + c.name + "." + c.extension);
  benchmark::RegisterBenchmark(c.name.c_str(), [c, cache, bare_out](benchmark::State& state) {
    std::vector<std::string> argv{"ffmpeg"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(bare_out.string());
    double bare = 0, ours = 0;
    int count = 0;
    for (auto _ : state) {
      std::error_code ignored;
      fs::remove_all(cache, ignored);
      fs::remove(bare_out, ignored);
      // Which road goes first alternates, so neither always finds warm caches.
      if (count % 2 == 0) {
        bare += seconds_of([&] { (void)qiro::process::run_capturing(argv); });
        ours += seconds_of([&] { c.ours(cache); });
      } else {
        ours += seconds_of([&] { c.ours(cache); });
        bare += seconds_of([&] { (void)qiro::process::run_capturing(argv); });
      }
      ++count;
    }
    g_seconds[c.name]["bare"] = bare / count;
    g_seconds[c.name]["ours"] = ours / count;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
  })->Iterations(4)->Unit(benchmark::kSecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string source = workspace().source.string();
  const qiro::ColourDescription colour = qiro::probe_colour_description(qiro::ffmpeg_input_path(source));
  using qiro::VideoProxyKind;
  const auto proxy = [source](uint32_t height, VideoProxyKind kind) {
    return [source, height, kind](const fs::path& cache) {
      (void)qiro::transcode_video_proxy("ffmpeg", cache, source, height, kind);
    };
  };
  const auto hap = [source](const char* kind) {
    return [source, kind](const fs::path& cache) { (void)qiro::transcode_to_hap("ffmpeg", cache, source, kind); };
  };
  const EncodeCase cases[] = {
      {"proxy-standard-720p", qiro::video_proxy_args(source, 720, VideoProxyKind::Standard, colour), "mp4",
       proxy(720, VideoProxyKind::Standard)},
      {"proxy-editor-standard-240p", qiro::video_proxy_args(source, 240, VideoProxyKind::EditorStandard, colour), "webm",
       proxy(240, VideoProxyKind::EditorStandard)},
      {"proxy-alpha-360p", qiro::video_proxy_args(source, 360, VideoProxyKind::Alpha, colour), "webm",
       proxy(360, VideoProxyKind::Alpha)},
      {"hap", qiro::hap_args(source, "hap", colour), "mov", hap("hap")},
      {"hap-alpha", qiro::hap_args(source, "hap-alpha", colour), "mov", hap("hap-alpha")},
  };
  for (const auto& c : cases) register_case(c);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, roads] : g_seconds) {
    if (roads.count("bare") && roads.count("ours") && roads.at("bare") > 0) {
      std::printf("ratio %-28s ours %.3f s / bare %.3f s = %.3f\n", name.c_str(), roads.at("ours"), roads.at("bare"),
                  roads.at("ours") / roads.at("bare"));
    }
  }
  return 0;
}
