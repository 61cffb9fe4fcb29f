/*
 * Reads the timeline records from parsed JSON. Each record has a read_json_value overload holding
 * a static table that ties a JSON key to a struct member, and read_record applies that table to
 * the value; the alpha mode, being an enum, is read by hand. The two public readers at the end go
 * through read_native_record, which checks the nesting depth, fills a fresh record and returns
 * either that record or the error. Keys here must match those written by to_ordered_json for the
 * object form to be read back.
 */
#include "records/native_timeline_state_reader.h"

#include <array>

#include "records/json_value_reader.h"

namespace qiro {
namespace {

using W = WhenAbsent;

// Indexed by the enum's numeric value, so the order must be that of NativeAlphaMode:
// "premultiplied" is at index 2 and Premultiplied is 2. A new mode needs its name at the same
// position.
constexpr std::array<const char*, 4> kAlphaModeNames = {"none", "straight", "premultiplied", "unknown"};

// The match is exact and case-sensitive: "straight" is read, "Straight" is refused. On failure out
// keeps its old value.
Result<void> read_alpha_mode_name(const std::string& name, NativeAlphaMode& out) {
  for (size_t i = 0; i < kAlphaModeNames.size(); ++i) {
    if (name == kAlphaModeNames[i]) {
      out = static_cast<NativeAlphaMode>(i);
      return {};
    }
  }
  // The expected names are spelled out in the text and not built from kAlphaModeNames, so both
  // must be changed together.
  return make_error("unknown variant `" + name + "`, expected one of `none`, `straight`, `premultiplied`, `unknown`");
}

}  // namespace

// Capitalised names for decoder keys; the JSON forms are lower-case, so the two sets cannot stand
// in for each other.
const char* native_alpha_mode_debug_name(NativeAlphaMode mode) {
  switch (mode) {
    case NativeAlphaMode::None: return "None";
    case NativeAlphaMode::Straight: return "Straight";
    case NativeAlphaMode::Premultiplied: return "Premultiplied";
    case NativeAlphaMode::Unknown: return "Unknown";
  }
  // Reached only for a number outside the four enumerators, and gives the same answer as None.
  return "None";
}

// Accepts two forms, a plain name or an object with the name as its single key and null as its
// value: "straight" and {"straight": null} both give Straight.
Result<void> read_json_value(const Json& value, NativeAlphaMode& out) {
  if (value.is_string()) return read_alpha_mode_name(value.get_ref<const std::string&>(), out);
  if (value.is_object()) {
    // An empty object is refused here as well, so begin() below always points at an entry.
    if (value.size() != 1) return invalid_value_error(value, "map with a single key");
    auto entry = value.begin();
    // The name is checked before the value, so an unknown name is the error reported even if the
    // value is wrong too. With {"straight": 1} out has already become Straight when the error is
    // returned, so a caller must not use out after a failure.
    if (auto read = read_alpha_mode_name(entry.key(), out); !read) return read;
    if (!entry.value().is_null()) return invalid_type_error(entry.value(), "unit");
    return {};
  }
  return invalid_type_error(value, "string or map");
}

// The table is a function-local static: it is built on the first call, with thread-safe
// initialisation, and reused after that. The other record readers do the same.
Result<void> read_json_value(const Json& value, NativePoint& out) {
  static const std::array<RecordField<NativePoint>, 2> fields = {
      record_field("x", &NativePoint::x),
      record_field("y", &NativePoint::y),
  };
  return read_record(value, "NativePoint", fields, out);
}

Result<void> read_json_value(const Json& value, NativeQuad& out) {
  static const std::array<RecordField<NativeQuad>, 4> fields = {
      record_field("topLeft", &NativeQuad::topLeft),
      record_field("topRight", &NativeQuad::topRight),
      record_field("bottomRight", &NativeQuad::bottomRight),
      record_field("bottomLeft", &NativeQuad::bottomLeft),
  };
  return read_record(value, "NativeQuad", fields, out);
}

// The table keeps the alphabetical order of the struct, which the array form follows. Array items
// carry no names, so a reordered table would put values into the wrong members.
Result<void> read_json_value(const Json& value, NativeBlendEdge& out) {
  static const std::array<RecordField<NativeBlendEdge>, 5> fields = {
      record_field("bottomLength", &NativeBlendEdge::bottomLength),
      record_field("enabled", &NativeBlendEdge::enabled),
      record_field("gamma", &NativeBlendEdge::gamma),
      record_field("position", &NativeBlendEdge::position),
      record_field("topLength", &NativeBlendEdge::topLength),
  };
  return read_record(value, "NativeBlendEdge", fields, out);
}

// All four edges share one type, so the compiler cannot notice a key tied to the wrong edge.
Result<void> read_json_value(const Json& value, NativeEdgeBlend& out) {
  static const std::array<RecordField<NativeEdgeBlend>, 6> fields = {
      record_field("enabled", &NativeEdgeBlend::enabled), record_field("left", &NativeEdgeBlend::left),
      record_field("right", &NativeEdgeBlend::right),     record_field("top", &NativeEdgeBlend::top),
      record_field("bottom", &NativeEdgeBlend::bottom),   record_field("gamma", &NativeEdgeBlend::gamma),
  };
  return read_record(value, "NativeEdgeBlend", fields, out);
}

Result<void> read_json_value(const Json& value, NativeParticle& out) {
  using P = NativeParticle;
  // The array size must be raised with each new entry: too small does not compile, and too large
  // asks for blank entries at the end. Many neighbours are doubles, so a key paired with the wrong
  // member would still compile.
  static const std::array<RecordField<P>, 23> fields = {
      record_field("sourceWidth", &P::sourceWidth),     record_field("sourceHeight", &P::sourceHeight),
      record_field("seed", &P::seed),                   record_field("emitterType", &P::emitterType),
      record_field("emitterX", &P::emitterX),           record_field("emitterY", &P::emitterY),
      record_field("emitterWidth", &P::emitterWidth),   record_field("emitterHeight", &P::emitterHeight),
      record_field("emitterRate", &P::emitterRate),     record_field("lifetime", &P::lifetime),
      record_field("size", &P::size),                   record_field("speed", &P::speed),
      record_field("spread", &P::spread),               record_field("gravity", &P::gravity),
      record_field("drag", &P::drag),                   record_field("alphaPower", &P::alphaPower),
      record_field("sizeEndScale", &P::sizeEndScale),   record_field("forceType", &P::forceType),
      record_field("forceStrength", &P::forceStrength), record_field("colorStart", &P::colorStart),
      record_field("colorEnd", &P::colorEnd),           record_field("renderMode", &P::renderMode),
      record_field("blendMode", &P::blendMode),
  };
  return read_record(value, "NativeParticle", fields, out);
}

Result<void> read_json_value(const Json& value, NativeClip& out) {
  using C = NativeClip;
  // The four entries with W::TakesDefault are the ones that name a rule for a missing key. The
  // struct's defaults for them are an empty sequenceId, alpha mode None, no static frame and no
  // particle.
  static const std::array<RecordField<C>, 15> fields = {
      record_field("id", &C::id),
      record_field("sequenceId", &C::sequenceId, W::TakesDefault),
      record_field("path", &C::path),
      record_field("start", &C::start),
      record_field("duration", &C::duration),
      record_field("sourceIn", &C::sourceIn),
      record_field("opacity", &C::opacity),
      record_field("isVideo", &C::isVideo),
      record_field("width", &C::width),
      record_field("height", &C::height),
      record_field("fps", &C::fps),
      record_field("alphaMode", &C::alphaMode, W::TakesDefault),
      record_field("staticFrameBase64", &C::staticFrameBase64, W::TakesDefault),
      record_field("particle", &C::particle, W::TakesDefault),
      record_field("transform", &C::transform),
  };
  return read_record(value, "NativeClip", fields, out);
}

// No entry names a rule for a missing key, in contrast to the clip, surface, output and timeline
// tables.
Result<void> read_json_value(const Json& value, NativeSequence& out) {
  using S = NativeSequence;
  static const std::array<RecordField<S>, 5> fields = {
      record_field("id", &S::id),
      record_field("width", &S::width),
      record_field("height", &S::height),
      record_field("renderWidth", &S::renderWidth),
      record_field("renderHeight", &S::renderHeight),
  };
  return read_record(value, "NativeSequence", fields, out);
}

Result<void> read_json_value(const Json& value, NativeSurface& out) {
  using S = NativeSurface;
  // sourceSequenceId is marked W::IsNone while timelineOffset is marked W::TakesDefault, with 0.0
  // as its struct default. sourceUv and outputTransform are both NativeQuad, so swapping them
  // would compile.
  static const std::array<RecordField<S>, 7> fields = {
      record_field("id", &S::id),
      record_field("sourceSequenceId", &S::sourceSequenceId, W::IsNone),
      record_field("sourceUv", &S::sourceUv),
      record_field("outputTransform", &S::outputTransform),
      record_field("blend", &S::blend),
      record_field("enabled", &S::enabled),
      record_field("timelineOffset", &S::timelineOffset, W::TakesDefault),
  };
  return read_record(value, "NativeSurface", fields, out);
}

Result<void> read_json_value(const Json& value, NativeOutput& out) {
  using O = NativeOutput;
  // displayId is the only optional member here and the only entry with a rule for a missing key.
  static const std::array<RecordField<O>, 6> fields = {
      record_field("id", &O::id),
      record_field("displayId", &O::displayId, W::IsNone),
      record_field("aspectRatio", &O::aspectRatio),
      record_field("transform", &O::transform),
      record_field("blend", &O::blend),
      record_field("enabled", &O::enabled),
  };
  return read_record(value, "NativeOutput", fields, out);
}

Result<void> read_json_value(const Json& value, NativeTimelineState& out) {
  using T = NativeTimelineState;
  // Where the struct default matters, it is not always zero: playbackRate defaults to 1.0, so a
  // state without that key plays at normal speed and does not stand still. clips, surfaces and
  // outputs name no rule for a missing key, but sequences does.
  static const std::array<RecordField<T>, 17> fields = {
      record_field("syncRevision", &T::syncRevision, W::TakesDefault),
      record_field("currentTime", &T::currentTime),
      record_field("isPlaying", &T::isPlaying),
      record_field("playbackRate", &T::playbackRate, W::TakesDefault),
      record_field("clips", &T::clips),
      record_field("sequences", &T::sequences, W::TakesDefault),
      record_field("fallbackSequenceId", &T::fallbackSequenceId, W::TakesDefault),
      record_field("sequenceWidth", &T::sequenceWidth),
      record_field("sequenceHeight", &T::sequenceHeight),
      record_field("renderWidth", &T::renderWidth, W::TakesDefault),
      record_field("renderHeight", &T::renderHeight, W::TakesDefault),
      record_field("renderScale", &T::renderScale, W::TakesDefault),
      record_field("surfaces", &T::surfaces),
      record_field("outputs", &T::outputs),
      record_field("bakeMode", &T::bakeMode, W::TakesDefault),
      record_field("bakeFrameIndex", &T::bakeFrameIndex, W::TakesDefault),
      record_field("bakeTargetTime", &T::bakeTargetTime, W::TakesDefault),
  };
  return read_record(value, "NativeTimelineState", fields, out);
}

Result<void> read_json_value(const Json& value, NativeOutputBakeStartRequest& out) {
  using B = NativeOutputBakeStartRequest;
  // timelineState is read by the overload above, so the nested state follows the same table as one
  // sent alone.
  static const std::array<RecordField<B>, 6> fields = {
      record_field("directory", &B::directory),         record_field("outputId", &B::outputId),
      record_field("width", &B::width),                 record_field("height", &B::height),
      record_field("fps", &B::fps),                     record_field("timelineState", &B::timelineState),
  };
  return read_record(value, "NativeOutputBakeStartRequest", fields, out);
}

// Use this entry point for outside input. read_native_record checks the depth before it reads a
// field, a check the read_json_value overloads here do not make themselves, and a failure returns
// only the error, so a half-filled record never reaches the caller.
Result<NativeTimelineState> read_native_timeline_state(const Json& value) {
  return read_native_record<NativeTimelineState>(value);
}

// The depth is measured from the request, so the nested timeline state counts towards the same
// limit.
Result<NativeOutputBakeStartRequest> read_native_output_bake_start_request(const Json& value) {
  return read_native_record<NativeOutputBakeStartRequest>(value);
}

// The same record name that is passed to read_record, with "struct " in front; keep the two in
// step if the record is renamed.
std::string describe_native_timeline_state() { return "struct NativeTimelineState"; }

std::string describe_native_output_bake_start_request() { return "struct NativeOutputBakeStartRequest"; }

}  // namespace qiro
