#pragma once
// How deeply a JSON document nests. Copying, comparing and writing a parsed
// value recurse once per level, so documents from outside are refused past a
// fixed depth before anything else touches them.
#include <cstddef>

#include <nlohmann/json.hpp>

namespace qiro {

// Arrays and objects inside each other; a lone number or string is 0 deep.
inline constexpr size_t kJsonDepthLimit = 128;

// True when no array or object lies more than `limit` levels deep. Walks
// without recursing, so any parsed value may be checked.
bool json_depth_within(const nlohmann::json& value, size_t limit = kJsonDepthLimit);

}  // namespace qiro
