// The native record readers on any IPC body: no input may crash them, and a
// record they read must come back the same from its own written form.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "records/native_timeline_state_json.h"
#include "records/native_timeline_state_reader.h"
#include "platform/webview/ipc_protocol.h"

namespace {

using nlohmann::json;

template <class R>
void read_and_round_trip(const json& value) {
  auto record = qiro::read_native_record<R>(value);
  if (!record) return;
  const auto written = qiro::to_ordered_json(*record);
  auto again = qiro::read_native_record<R>(json::parse(written.dump()));
  if (!again || qiro::to_ordered_json(*again) != written) std::abort();
}

void read_every_record(const json& value) {
  read_and_round_trip<qiro::NativeTimelineState>(value);
  read_and_round_trip<qiro::NativeOutputBakeStartRequest>(value);
  read_and_round_trip<qiro::NativeClip>(value);
  read_and_round_trip<qiro::NativeSurface>(value);
  read_and_round_trip<qiro::NativeOutput>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto payload = qiro::webview::ipc_payload("application/json", std::vector<uint8_t>(data, data + size));
  if (!payload) return 0;
  const json& value = std::get<json>(*payload);
  read_every_record(value);
  // Records arrive as arguments: under a key, or as elements of a list.
  if (value.is_structured()) {
    for (const json& inner : value) read_every_record(inner);
  }
  return 0;
}
