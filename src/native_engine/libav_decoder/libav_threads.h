#pragma once
// How many threads one decoder's helpers may use: the cores (at most 16)
// shared out among the clips active at once, so eight clips start no more
// helpers than one clip alone.
#include <algorithm>
#include <cstdint>
#include <thread>

namespace qiro::libav {

inline int thread_share(uint64_t active_clip_count) {
  const uint64_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  return static_cast<int>(std::max<uint64_t>(1, cores / std::max<uint64_t>(active_clip_count, 1)));
}

}  // namespace qiro::libav
