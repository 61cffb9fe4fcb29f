#include "native_engine/native_engine.h"

#include <algorithm>
#include <atomic>

namespace qiro {
namespace {

std::atomic<uint64_t> last_generation{0};

}  // namespace

NativeEngine::NativeEngine(std::unique_ptr<EngineServices> services, DiagnosticsHandle diagnostics,
                           uint64_t cache_budget, EngineClock::time_point now)
    : generation(++last_generation),
      services(std::move(services)),
      timeline(empty_native_timeline()),
      last_tick(now),
      diagnostics(std::move(diagnostics)),
      cache_budget(cache_budget) {}

uint64_t default_cache_budget(uint64_t ram_bytes) {
  constexpr uint64_t kFloor = 536870912ULL, kCap = 2147483648ULL;
  return std::min(std::max(ram_bytes / 16, kFloor), kCap);
}

NativeTimelineState empty_native_timeline() {
  NativeTimelineState timeline;
  timeline.playbackRate = 1.0;
  timeline.sequenceWidth = 1920;
  timeline.sequenceHeight = 1080;
  return timeline;
}

}  // namespace qiro
