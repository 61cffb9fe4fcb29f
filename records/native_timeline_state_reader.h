#pragma once
// Readers of the native timeline records from a parsed JSON value: an object
// is read in object form, an array in array form, anything else is refused.
// The first failure anywhere in the tree is the only text reported. A value
// nested deeper than kJsonDepthLimit is refused whole with "recursion limit
// exceeded" before any field is read.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/system/json_depth.h"
#include "platform/system/result.h"
#include "records/native_timeline_state.h"

namespace qiro {

Result<NativeTimelineState> read_native_timeline_state(const nlohmann::json& value);
Result<NativeOutputBakeStartRequest> read_native_output_bake_start_request(const nlohmann::json& value);

// "struct NativeTimelineState" and "struct NativeOutputBakeStartRequest".
std::string describe_native_timeline_state();
std::string describe_native_output_bake_start_request();

// Value readers of every record, for nesting and for tests of single records.
Result<void> read_json_value(const nlohmann::json& value, NativeAlphaMode& out);
Result<void> read_json_value(const nlohmann::json& value, NativePoint& out);
Result<void> read_json_value(const nlohmann::json& value, NativeQuad& out);
Result<void> read_json_value(const nlohmann::json& value, NativeBlendEdge& out);
Result<void> read_json_value(const nlohmann::json& value, NativeEdgeBlend& out);
Result<void> read_json_value(const nlohmann::json& value, NativeParticle& out);
Result<void> read_json_value(const nlohmann::json& value, NativeClip& out);
Result<void> read_json_value(const nlohmann::json& value, NativeSequence& out);
Result<void> read_json_value(const nlohmann::json& value, NativeSurface& out);
Result<void> read_json_value(const nlohmann::json& value, NativeOutput& out);
Result<void> read_json_value(const nlohmann::json& value, NativeTimelineState& out);
Result<void> read_json_value(const nlohmann::json& value, NativeOutputBakeStartRequest& out);

template <class R>
Result<R> read_native_record(const nlohmann::json& value) {
  if (!json_depth_within(value)) return make_error("recursion limit exceeded");
  R record{};
  if (auto read = read_json_value(value, record); !read) return make_error(read.error());
  return record;
}

}  // namespace qiro
