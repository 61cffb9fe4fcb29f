/*
 * Visits nested containers from an explicit stack, so deep input consumes heap instead of call
 * stack.
 */
#include "platform/system/json_depth.h"

#include <utility>
#include <vector>

namespace qiro {

bool json_depth_within(const nlohmann::json& value, size_t limit) {
  if (!value.is_structured()) return true;
  // The outermost container has depth 1: [[1]] passes a limit of 2 but not 1.
  std::vector<std::pair<const nlohmann::json*, size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return false;
    for (const auto& child : *container) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

}  // namespace qiro
