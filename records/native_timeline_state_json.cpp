/*
 * Turns the timeline records into nlohmann::ordered_json trees, which keep keys in the order they
 * are inserted. Each record has a to_ordered_json overload that lists its keys by hand and calls
 * the overloads of the records nested in it, from the bake request or timeline state down to
 * single points. Two templates cover the wrapped members: optional_json writes null for an absent
 * value, and list_json writes an array. The header declares the overloads first, so the templates
 * can call ones defined further down.
 */
#include "records/native_timeline_state_json.h"

namespace qiro {
namespace {

using OJson = nlohmann::ordered_json;

// Numbers, bools and strings convert to JSON directly, while records need their to_ordered_json
// overload. The choice must be made with if constexpr, because for a given T only one of the two
// branches compiles.
template <class T>
OJson optional_json(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return to_ordered_json(*value);
  }
}

template <class T>
OJson list_json(const std::vector<T>& items) {
  // Starts as an explicit array because a default OJson is null: an empty vector would otherwise
  // be written as null and not as [].
  OJson out = OJson::array();
  for (const T& item : items) out.push_back(to_ordered_json(item));
  return out;
}

}  // namespace

// These lower-case names are the ones the reader accepts, unlike the capitalised ones from
// native_alpha_mode_debug_name. A change here has to be made in the reader's kAlphaModeNames too.
OJson to_ordered_json(NativeAlphaMode mode) {
  switch (mode) {
    case NativeAlphaMode::None: return "none";
    case NativeAlphaMode::Straight: return "straight";
    case NativeAlphaMode::Premultiplied: return "premultiplied";
    case NativeAlphaMode::Unknown: return "unknown";
  }
  // Reached only when the enum holds a number outside its four enumerators.
  return "none";
}

// A braced list becomes an object only if every element is a pair that starts with a string;
// otherwise nlohmann::json builds an array. The record overloads below rely on the same rule.
OJson to_ordered_json(const NativePoint& point) { return OJson{{"x", point.x}, {"y", point.y}}; }

// The corners go round the quad, so bottomRight comes before bottomLeft.
OJson to_ordered_json(const NativeQuad& quad) {
  return OJson{{"topLeft", to_ordered_json(quad.topLeft)},
               {"topRight", to_ordered_json(quad.topRight)},
               {"bottomRight", to_ordered_json(quad.bottomRight)},
               {"bottomLeft", to_ordered_json(quad.bottomLeft)}};
}

OJson to_ordered_json(const NativeBlendEdge& edge) {
  return OJson{{"bottomLength", edge.bottomLength},
               {"enabled", edge.enabled},
               {"gamma", edge.gamma},
               {"position", edge.position},
               {"topLength", edge.topLength}};
}

// The edges are written in full even when enabled is false, and the outer enabled and gamma stand
// beside each edge's own.
OJson to_ordered_json(const NativeEdgeBlend& blend) {
  return OJson{{"enabled", blend.enabled},
               {"left", to_ordered_json(blend.left)},
               {"right", to_ordered_json(blend.right)},
               {"top", to_ordered_json(blend.top)},
               {"bottom", to_ordered_json(blend.bottom)},
               {"gamma", blend.gamma}};
}

OJson to_ordered_json(const NativeParticle& p) {
  return OJson{{"sourceWidth", p.sourceWidth},
               {"sourceHeight", p.sourceHeight},
               {"seed", p.seed},
               {"emitterType", p.emitterType},
               {"emitterX", p.emitterX},
               {"emitterY", p.emitterY},
               {"emitterWidth", p.emitterWidth},
               {"emitterHeight", p.emitterHeight},
               {"emitterRate", p.emitterRate},
               {"lifetime", p.lifetime},
               {"size", p.size},
               {"speed", p.speed},
               {"spread", p.spread},
               {"gravity", p.gravity},
               {"drag", p.drag},
               {"alphaPower", p.alphaPower},
               {"sizeEndScale", p.sizeEndScale},
               {"forceType", p.forceType},
               {"forceStrength", p.forceStrength},
               {"colorStart", p.colorStart},
               {"colorEnd", p.colorEnd},
               {"renderMode", p.renderMode},
               {"blendMode", p.blendMode}};
}

// opacity is a float widened to double, so the tree shows the float's rounding: 0.8f comes out as
// 0.800000011920929. An absent staticFrameBase64 or particle still gets its key, with null.
OJson to_ordered_json(const NativeClip& c) {
  return OJson{{"id", c.id},
               {"sequenceId", c.sequenceId},
               {"path", c.path},
               {"start", c.start},
               {"duration", c.duration},
               {"sourceIn", c.sourceIn},
               {"opacity", static_cast<double>(c.opacity)},
               {"isVideo", c.isVideo},
               {"width", c.width},
               {"height", c.height},
               {"fps", c.fps},
               {"alphaMode", to_ordered_json(c.alphaMode)},
               {"staticFrameBase64", optional_json(c.staticFrameBase64)},
               {"particle", optional_json(c.particle)},
               {"transform", to_ordered_json(c.transform)}};
}

OJson to_ordered_json(const NativeSequence& s) {
  return OJson{{"id", s.id},
               {"width", s.width},
               {"height", s.height},
               {"renderWidth", s.renderWidth},
               {"renderHeight", s.renderHeight}};
}

OJson to_ordered_json(const NativeSurface& s) {
  return OJson{{"id", s.id},
               {"sourceSequenceId", optional_json(s.sourceSequenceId)},
               {"sourceUv", to_ordered_json(s.sourceUv)},
               {"outputTransform", to_ordered_json(s.outputTransform)},
               {"blend", to_ordered_json(s.blend)},
               {"enabled", s.enabled},
               {"timelineOffset", s.timelineOffset}};
}

OJson to_ordered_json(const NativeOutput& o) {
  return OJson{{"id", o.id},
               {"displayId", optional_json(o.displayId)},
               {"aspectRatio", o.aspectRatio},
               {"transform", to_ordered_json(o.transform)},
               {"blend", to_ordered_json(o.blend)},
               {"enabled", o.enabled}};
}

// The optional render and bake fields are null when not set, which keeps "not given" apart from a
// real 0, such as bakeFrameIndex 0. The lists are [] when empty, never null.
OJson to_ordered_json(const NativeTimelineState& t) {
  return OJson{{"syncRevision", t.syncRevision},
               {"currentTime", t.currentTime},
               {"isPlaying", t.isPlaying},
               {"playbackRate", t.playbackRate},
               {"clips", list_json(t.clips)},
               {"sequences", list_json(t.sequences)},
               {"fallbackSequenceId", t.fallbackSequenceId},
               {"sequenceWidth", t.sequenceWidth},
               {"sequenceHeight", t.sequenceHeight},
               {"renderWidth", optional_json(t.renderWidth)},
               {"renderHeight", optional_json(t.renderHeight)},
               {"renderScale", optional_json(t.renderScale)},
               {"surfaces", list_json(t.surfaces)},
               {"outputs", list_json(t.outputs)},
               {"bakeMode", t.bakeMode},
               {"bakeFrameIndex", optional_json(t.bakeFrameIndex)},
               {"bakeTargetTime", optional_json(t.bakeTargetTime)}};
}

// The whole timeline state is nested under one key. The width, height and fps beside it are the
// request's own and are not checked against the state.
OJson to_ordered_json(const NativeOutputBakeStartRequest& r) {
  return OJson{{"directory", r.directory},
               {"outputId", r.outputId},
               {"width", r.width},
               {"height", r.height},
               {"fps", r.fps},
               {"timelineState", to_ordered_json(r.timelineState)}};
}

}  // namespace qiro
