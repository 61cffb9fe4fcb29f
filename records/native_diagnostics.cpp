/*
 * Writes the diagnostics records as compact JSON by appending to a string, with no JSON tree for
 * the records in between. A serialize function fills one CompactObjectWriter in a fixed key order
 * and takes the text with finish(). The snapshot writer also passes its three vectors through
 * json_list, which calls the matching record serializer for each item and returns a finished array
 * to insert as it stands. Nothing walks the structs by itself, so a new member stays out of the
 * output until a line for it is added here.
 */
#include "records/native_diagnostics.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "records/json_words.h"

namespace qiro {
namespace {

// Builds one JSON object as text. The field overload is chosen by the argument's type, so pass a
// std::string, uint64_t, int64_t, double or bool exactly: a plain int is ambiguous, and a string
// literal would pick the bool overload and come out as true.
class CompactObjectWriter {
 public:
  CompactObjectWriter() : out_("{") {}

  // Quotes and escapes through nlohmann::json. Indent -1 keeps the text compact, false leaves
  // non-ASCII characters as UTF-8, and the replace handler turns invalid UTF-8 into U+FFFD where
  // the default handler would throw.
  static std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void key(const char* name) {
    // The comma goes in front of each key but the first, so finish() has no trailing comma to
    // remove.
    if (!first_) out_ += ',';
    first_ = false;
    out_ += json_text(name);
    out_ += ':';
  }
  void field(const char* name, const std::string& value) {
    key(name);
    out_ += json_text(value);
  }
  void field(const char* name, uint64_t value) {
    key(name);
    out_ += std::to_string(value);
  }
  void field(const char* name, int64_t value) {
    key(name);
    out_ += std::to_string(value);
  }
  void field(const char* name, double value) {
    key(name);
    // JSON has no text for NaN or infinity.
    out_ += std::isfinite(value) ? format_shortest_double(value) : "null";
  }
  void field(const char* name, bool value) {
    key(name);
    out_ += value ? "true" : "false";
  }
  // The value goes in unescaped and must already be complete JSON text; field() would turn an
  // array into a quoted string.
  void raw_field(const char* name, const std::string& json) {
    key(name);
    out_ += json;
  }
  // Closes a copy and leaves out_ open. A writer with no fields gives {}.
  std::string finish() { return out_ + "}"; }

 private:
  std::string out_;
  // Goes false at the first key and is never set back, so each object needs its own writer.
  bool first_ = true;
};

// An empty vector gives []. Item is deduced from both the vector and the function pointer, so the
// two must name the same record type.
template <class Item>
std::string json_list(const std::vector<Item>& items, std::string (*write)(const Item&)) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += write(items[i]);
  }
  return out + "]";
}

}  // namespace

// The values come from the member initialisers and are not all zero: decoderBackend is "none" and
// the frame indices start at -1.
NativeDiagnosticsSnapshot default_native_diagnostics() { return NativeDiagnosticsSnapshot{}; }

std::string serialize_native_cache_range(const NativeCacheRange& range) {
  CompactObjectWriter w;
  w.field("clipId", range.clipId);
  w.field("startMs", range.startMs);
  w.field("endMs", range.endMs);
  w.field("status", range.status);
  return w.finish();
}

std::string serialize_native_clip_notice(const NativeClipNotice& notice) {
  CompactObjectWriter w;
  w.field("clipId", notice.clipId);
  w.field("kind", notice.kind);
  w.field("detail", notice.detail);
  return w.finish();
}

// A renderer labelled main, not paused, with 12 frames gives
// {"windowLabel":"main","paused":false,"presentedFrames":12}.
std::string serialize_native_window_renderer(const NativeWindowRenderer& renderer) {
  CompactObjectWriter w;
  w.field("windowLabel", renderer.windowLabel);
  w.field("paused", renderer.paused);
  w.field("presentedFrames", renderer.presentedFrames);
  return w.finish();
}

std::string serialize_native_diagnostics(const NativeDiagnosticsSnapshot& s) {
  CompactObjectWriter w;
  w.field("decoderBackend", s.decoderBackend);
  w.field("decoderQueueDepth", s.decoderQueueDepth);
  w.field("workerDecodedFrames", s.workerDecodedFrames);
  w.field("hwTransferTimeMs", s.hwTransferTimeMs);
  w.field("colorConvertTimeMs", s.colorConvertTimeMs);
  w.field("frameCopyTimeMs", s.frameCopyTimeMs);
  w.field("decoderRequestedFrameIndex", s.decoderRequestedFrameIndex);
  w.field("decoderNearestReadyFrameIndex", s.decoderNearestReadyFrameIndex);
  w.field("decoderWindowStartMs", s.decoderWindowStartMs);
  w.field("decoderWindowEndMs", s.decoderWindowEndMs);
  w.field("workerDecodeFps", s.workerDecodeFps);
  w.field("ringDroppedFrames", s.ringDroppedFrames);
  w.field("decoderSeekCount", s.decoderSeekCount);
  w.field("diagnosticsLockContended", s.diagnosticsLockContended);
  w.field("isPlaying", s.isPlaying);
  w.field("decodeTimeMs", s.decodeTimeMs);
  w.field("uploadTimeMs", s.uploadTimeMs);
  w.field("renderTimeMs", s.renderTimeMs);
  w.field("gpuSubmitTimeMs", s.gpuSubmitTimeMs);
  w.field("presentTimeMs", s.presentTimeMs);
  w.field("tickIntervalMs", s.tickIntervalMs);
  w.field("maxTickIntervalMs", s.maxTickIntervalMs);
  w.field("maxDecodeTimeMs", s.maxDecodeTimeMs);
  w.field("maxUploadTimeMs", s.maxUploadTimeMs);
  w.field("maxRenderTimeMs", s.maxRenderTimeMs);
  w.field("maxGpuSubmitTimeMs", s.maxGpuSubmitTimeMs);
  w.field("maxPresentTimeMs", s.maxPresentTimeMs);
  w.field("sourceFps", s.sourceFps);
  w.field("expectedFrameDurationMs", s.expectedFrameDurationMs);
  w.field("playbackDeltaMs", s.playbackDeltaMs);
  w.field("currentTimeMs", s.currentTimeMs);
  w.field("requestedFrameIndex", s.requestedFrameIndex);
  w.field("displayedFrameIndex", s.displayedFrameIndex);
  w.field("displayedFrameLag", s.displayedFrameLag);
  w.field("backwardDisplayedFrameJumps", s.backwardDisplayedFrameJumps);
  w.field("maxBackwardDisplayedFrameJump", s.maxBackwardDisplayedFrameJump);
  w.field("lastBackwardDisplayedFrameFrom", s.lastBackwardDisplayedFrameFrom);
  w.field("lastBackwardDisplayedFrameTo", s.lastBackwardDisplayedFrameTo);
  w.field("lastBackwardDisplayedFrameTimeMs", s.lastBackwardDisplayedFrameTimeMs);
  w.field("repeatedDisplayedFrames", s.repeatedDisplayedFrames);
  w.field("fallbackFrames", s.fallbackFrames);
  w.field("droppedFrames", s.droppedFrames);
  w.field("cacheHitRate", s.cacheHitRate);
  w.field("activeTextureMemoryBytes", s.activeTextureMemoryBytes);
  w.field("activeClipCount", s.activeClipCount);
  w.field("renderedFrames", s.renderedFrames);
  w.field("frameSelectionCount", s.frameSelectionCount);
  w.field("decodedFrames", s.decodedFrames);
  w.field("cacheHits", s.cacheHits);
  w.field("cacheMisses", s.cacheMisses);
  w.field("timelineUpdates", s.timelineUpdates);
  // The lists are JSON text already, hence raw_field. They are written even when empty, so the
  // three keys are present in every snapshot.
  w.raw_field("cacheRanges", json_list(s.cacheRanges, serialize_native_cache_range));
  w.raw_field("clipNotices", json_list(s.clipNotices, serialize_native_clip_notice));
  w.raw_field("windowRenderers", json_list(s.windowRenderers, serialize_native_window_renderer));
  return w.finish();
}

}  // namespace qiro
