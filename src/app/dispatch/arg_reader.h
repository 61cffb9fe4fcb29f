#pragma once
// Reading a command's arguments from its IPC payload.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media_tools/video_proxy_kind.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::dispatch {

// Conversion of one JSON value to an argument kind. Failures are the bare
// cause texts ("invalid type: ..., expected u32"); the reader below wraps
// them with the key and the command.
//
// Integer kinds take only numbers written without fraction or exponent (the
// parser keeps them apart from floating-point ones), so 30.0 is refused as a
// u32 while 30 is taken as an f64.
Result<std::string> json_to_string(const nlohmann::json& value);
Result<bool> json_to_bool(const nlohmann::json& value);
Result<uint32_t> json_to_u32(const nlohmann::json& value);
Result<uint64_t> json_to_u64(const nlohmann::json& value);
Result<int64_t> json_to_i64(const nlohmann::json& value);
Result<double> json_to_f64(const nlohmann::json& value);
Result<std::vector<uint32_t>> json_to_u32_array(const nlohmann::json& value);
Result<std::vector<nlohmann::json>> json_to_json_array(const nlohmann::json& value);
// A variant by its name, or an object with the name as its single key and null.
Result<VideoProxyKind> json_to_video_proxy_kind(const nlohmann::json& value);

// Reads one command's keyed arguments from its IPC payload. Every failure is
// the full answer text: "invalid args `{key}` for command `{command}`: {cause}".
class ArgReader {
 public:
  ArgReader(std::string_view command, const webview::Payload& payload) : command_(command), payload_(payload) {}

  Result<std::string> string(std::string_view key) const { return required(key, json_to_string); }
  Result<uint32_t> u32(std::string_view key) const { return required(key, json_to_u32); }
  Result<uint64_t> u64(std::string_view key) const { return required(key, json_to_u64); }
  Result<int64_t> i64(std::string_view key) const { return required(key, json_to_i64); }
  Result<double> f64(std::string_view key) const { return required(key, json_to_f64); }
  Result<std::vector<uint32_t>> u32_array(std::string_view key) const { return required(key, json_to_u32_array); }
  Result<std::vector<nlohmann::json>> json_array(std::string_view key) const {
    return required(key, json_to_json_array);
  }
  // Any value, held as it came (object keys sorted).
  Result<nlohmann::json> json_value(std::string_view key) const { return required(key, json_identity); }

  Result<std::optional<nlohmann::json>> optional_json(std::string_view key) const {
    return optional(key, json_identity);
  }
  Result<std::optional<std::string>> optional_string(std::string_view key) const {
    return optional(key, json_to_string);
  }
  Result<std::optional<bool>> optional_bool(std::string_view key) const { return optional(key, json_to_bool); }
  Result<std::optional<VideoProxyKind>> optional_video_proxy_kind(std::string_view key) const {
    return optional(key, json_to_video_proxy_kind);
  }

  // A record, read by its own reader, whose error texts become the cause.
  template <class T, class Reader>
  Result<T> record(std::string_view key, Reader&& reader) const {
    return required(key, [&](const nlohmann::json& value) -> Result<T> { return reader(value); });
  }
  // The same, none when the key is absent or null.
  template <class T, class Reader>
  Result<std::optional<T>> optional_record(std::string_view key, Reader&& reader) const {
    return optional(key, [&](const nlohmann::json& value) -> Result<T> { return reader(value); });
  }

 private:
  static Result<nlohmann::json> json_identity(const nlohmann::json& value) { return value; }

  // The value under the key, null when absent; an error for a bytes payload.
  Result<const nlohmann::json*> lookup(std::string_view key) const;
  Error wrap(std::string_view key, const std::string& cause) const;

  template <class Convert>
  auto required(std::string_view key, Convert&& convert) const -> decltype(convert(std::declval<const nlohmann::json&>())) {
    auto found = lookup(key);
    if (!found) return Error{found.error()};
    if (*found == nullptr) {
      return wrap(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    }
    auto value = convert(**found);
    if (!value) return wrap(key, value.error());
    return value;
  }

  template <class Convert>
  auto optional(std::string_view key, Convert&& convert) const
      -> Result<std::optional<std::decay_t<decltype(*convert(std::declval<const nlohmann::json&>()))>>> {
    using Value = std::decay_t<decltype(*convert(std::declval<const nlohmann::json&>()))>;
    auto found = lookup(key);
    if (!found) return Error{found.error()};
    if (*found == nullptr || (*found)->is_null()) return std::optional<Value>();
    auto value = convert(**found);
    if (!value) return wrap(key, value.error());
    return std::optional<Value>(std::move(*value));
  }

  std::string_view command_;
  const webview::Payload& payload_;
};

}  // namespace qiro::dispatch
