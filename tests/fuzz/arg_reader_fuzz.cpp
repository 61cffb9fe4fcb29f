// The argument reader on any IPC body: every kind of argument under the keys
// the commands use and under the keys the body brings, without a crash; a
// value held as it came is written back as an answer would be.
#include <cstdint>
#include <string>
#include <vector>

#include "app/dispatch/arg_reader.h"
#include "platform/webview/ipc_protocol.h"
#include "records/native_timeline_state_reader.h"

namespace {

using nlohmann::json;
using qiro::dispatch::ArgReader;

void read_every_kind(const ArgReader& reader, std::string_view key) {
  (void)reader.string(key);
  (void)reader.u32(key);
  (void)reader.u64(key);
  (void)reader.i64(key);
  (void)reader.f64(key);
  (void)reader.u32_array(key);
  (void)reader.json_array(key);
  (void)reader.optional_string(key);
  (void)reader.optional_bool(key);
  (void)reader.optional_video_proxy_kind(key);
  (void)reader.record<qiro::NativeTimelineState>(key, qiro::read_native_timeline_state);
  (void)reader.record<qiro::NativeOutputBakeStartRequest>(key, qiro::read_native_output_bake_start_request);
  if (auto held = reader.optional_json(key); held && *held) {
    (void)(*held)->dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A leading NUL makes the rest a bytes body; anything else is read as JSON.
  const bool bytes = size > 0 && data[0] == 0;
  auto payload = bytes ? qiro::webview::ipc_payload("application/octet-stream", std::vector<uint8_t>(data + 1, data + size))
                       : qiro::webview::ipc_payload("application/json", std::vector<uint8_t>(data, data + size));
  if (!payload) return 0;
  const ArgReader reader("fuzzed_command", *payload);
  for (const char* key : {"path", "sourcePath", "maxHeight", "maxHeights", "proxyKind", "details", "entries",
                          "timelineState", "request", "fps", "frameIndex", "budgetBytes", "payload"}) {
    read_every_kind(reader, key);
  }
  if (const auto* value = std::get_if<json>(&*payload); value && value->is_object()) {
    int keys = 0;
    for (const auto& [key, unused] : value->items()) {
      if (++keys > 16) break;
      read_every_kind(reader, key);
    }
  }
  return 0;
}
