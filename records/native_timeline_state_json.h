#pragma once
// Object forms of the timeline records, keys in declaration order, every
// optional field written (null when none). The engine never sends these
// records back; the object form serves logs, fixtures and tests.
#include <nlohmann/json.hpp>

#include "records/native_timeline_state.h"

namespace qiro {

nlohmann::ordered_json to_ordered_json(NativeAlphaMode mode);
nlohmann::ordered_json to_ordered_json(const NativePoint& point);
nlohmann::ordered_json to_ordered_json(const NativeQuad& quad);
nlohmann::ordered_json to_ordered_json(const NativeBlendEdge& edge);
nlohmann::ordered_json to_ordered_json(const NativeEdgeBlend& blend);
nlohmann::ordered_json to_ordered_json(const NativeParticle& particle);
nlohmann::ordered_json to_ordered_json(const NativeClip& clip);
nlohmann::ordered_json to_ordered_json(const NativeSequence& sequence);
nlohmann::ordered_json to_ordered_json(const NativeSurface& surface);
nlohmann::ordered_json to_ordered_json(const NativeOutput& output);
nlohmann::ordered_json to_ordered_json(const NativeTimelineState& state);
nlohmann::ordered_json to_ordered_json(const NativeOutputBakeStartRequest& request);

}  // namespace qiro
