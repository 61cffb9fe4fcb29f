// The host's share of one timeline update: states of 200, 2,000 and 20,000
// video clips, as the page sends them (the records' array form) and in the
// object form, parsed by the JSON library, read into the timeline record,
// applied to an engine, and the parsed text freed. The parse alone is the
// floor any reader on this JSON library pays. Measures only.
//   timeline_read_bench [rounds]   (best of 7 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "native_engine/engine_services.h"
#include "native_engine/native_engine.h"
#include "native_engine/native_engine_state.h"
#include "records/native_timeline_state_json.h"
#include "records/native_timeline_state_reader.h"

namespace qiro::timeline_read_bench {
namespace {

using Clock = std::chrono::steady_clock;

// Applying a state reaches no service: decoders and renderers come at the tick.
class NoServices final : public EngineServices {
 public:
  // A plain pointer return leaves no room for an error value, so this one throws where the
  // renderer calls return an error. Either way a call that does reach a service shows up instead
  // of being timed as if it had worked.
  std::unique_ptr<DecoderBackend> make_decoder(const NativeClip&) override { throw std::logic_error("no decoders here"); }
  Result<std::unique_ptr<compositor::NativeRenderer>> make_window_renderer(std::shared_ptr<webview::Window>,
                                                                            const std::optional<webview::NativeWindowHandle>&,
                                                                            compositor::WindowSize) override {
    return make_error("no renderers here");
  }
  Result<std::unique_ptr<compositor::NativeRenderer>> make_bake_renderer(std::shared_ptr<webview::Window>,
                                                                          compositor::WindowSize) override {
    return make_error("no renderers here");
  }
  Result<std::vector<uint8_t>> render_bake_frame(compositor::NativeRenderer&, const compositor::FrameInputs&, uint32_t,
                                                 uint32_t) override {
    return make_error("no renderers here");
  }
  uint32_t max_texture_dimension() const override { return 16384; }
  void resize_surface(compositor::NativeRenderer&, uint32_t, uint32_t) override {}
  Result<compositor::FrameTimings> render_frame(compositor::NativeRenderer&, const compositor::FrameInputs&) override {
    return make_error("no renderers here");
  }
};

// Every clip at the playhead, as the page's benchmark show sends them.
NativeTimelineState state_of(int clips) {
  NativeTimelineState state;
  state.syncRevision = 1765000000000;
  state.currentTime = 1;
  state.sequenceWidth = 1920;
  state.sequenceHeight = 1080;
  state.renderWidth = 1920;
  state.renderHeight = 1080;
  state.renderScale = 1;
  state.fallbackSequenceId = "9f0c2a4e-5b7d-4e1a-8c3f-2d6b1a0e9c47";
  state.sequences.push_back({state.fallbackSequenceId, 1920, 1080, 1920, 1080});
  for (int i = 0; i < clips; ++i) {
    NativeClip clip;
    // Remainder and quotient together keep the ids distinct: clip 19 ends in "clip-19-0", clip 20
    // in "clip-0-1" and clip 45 in "clip-5-2".
    clip.id = state.fallbackSequenceId + ":clip-" + std::to_string(i % 20) + "-" + std::to_string(i / 20);
    clip.sequenceId = state.fallbackSequenceId;
    clip.path = "/tmp/qiro-timeline-update-bench-Ab12Cd/clip.mp4";
    clip.duration = 10;
    clip.opacity = 1;
    clip.isVideo = true;
    clip.width = 320;
    clip.height = 180;
    clip.fps = 30;
    // Corners in units of the canvas height, so the right edge is 1920 / 1080 = 1.777778 and each
    // clip covers the whole canvas.
    clip.transform = {{0, 0}, {1.777778, 0}, {1.777778, 1}, {0, 1}};
    state.clips.push_back(std::move(clip));
  }
  return state;
}

// The object form's values in declaration order: the array form.
nlohmann::ordered_json array_form(const nlohmann::ordered_json& value) {
  // Scalars end the recursion and pass through unchanged. Iterating over an object yields its
  // values without the keys, so {"id": "a", "size": {"w": 2, "h": 1}} becomes ["a", [2, 1]].
  // Position is then all that identifies a value, which is why the input has to be ordered_json:
  // the default json type would hand the members over sorted by key.
  if (!value.is_object() && !value.is_array()) return value;
  auto out = nlohmann::ordered_json::array();
  for (const auto& element : value) out.push_back(array_form(element));
  return out;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Best times in milliseconds, started far too high so that the first round replaces them.
struct Figures {
  double parse = 1e9, read = 1e9, apply = 1e9, free = 1e9;
};

// Each step keeps its own minimum over the rounds, so the four figures may come from different
// rounds. The engine outlives the call: each apply meets the state left by the one before,
// including that of the other form or a smaller clip count.
void measure(const char* form, const std::string& body, int rounds, NativeEngine& engine) {
  Figures best;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    // Held by pointer so that the reset below can destroy the whole tree at a chosen moment and be
    // timed alone.
    auto parsed = std::make_unique<nlohmann::json>(nlohmann::json::parse(body));
    best.parse = std::min(best.parse, ms_since(start));
    start = Clock::now();
    auto state = read_native_timeline_state((*parsed)["timelineState"]);
    best.read = std::min(best.read, ms_since(start));
    // Checked after the clock has been read, and before the state is dereferenced.
    if (!state) throw std::runtime_error(state.error());
    start = Clock::now();
    // Moved, so that no copy of the clip list is charged to the apply step.
    apply_native_timeline(engine, std::move(*state));
    best.apply = std::min(best.apply, ms_since(start));
    start = Clock::now();
    parsed.reset();
    best.free = std::min(best.free, ms_since(start));
  }
  // A sum of the separate minimums, not the time of one round: 4 ms of parse with 1, 2 and 1 ms
  // for the rest prints 8 ms and 2.0x.
  const double total = best.parse + best.read + best.apply + best.free;
  std::printf("  %-7s %6zu KiB: parse %7.2f ms (the floor), read %6.2f, apply %6.2f, free %6.2f; in all %7.2f ms, %.1fx the parse\n",
              form, body.size() / 1024, best.parse, best.read, best.apply, best.free, total, total / best.parse);
}

}  // namespace
}  // namespace qiro::timeline_read_bench

int main(int argc, char** argv) {
  using namespace qiro;
  using namespace qiro::timeline_read_bench;
  // Text that is not a number reads as 0 and is raised to 1, so at least one round replaces the
  // starting figures.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  NativeEngineState engine_state = make_native_engine_state();
  NativeEngine engine(std::make_unique<NoServices>(), engine_state.diagnostics, 1ULL << 30, EngineClock::now());
  std::printf("the host's share of one timeline update, best of %d\n", rounds);
  for (int clips : {200, 2000, 20000}) {
    const auto object = to_ordered_json(state_of(clips));
    std::printf("%d clips at the playhead:\n", clips);
    // Both bodies come from the same object and are serialised before the timing starts. The outer
    // wrapper stays an object even here, because measure looks the state up by its key.
    measure("arrays", nlohmann::ordered_json{{"timelineState", array_form(object)}}.dump(), rounds, engine);
    measure("objects", nlohmann::ordered_json{{"timelineState", object}}.dump(), rounds, engine);
  }
  return 0;
}
