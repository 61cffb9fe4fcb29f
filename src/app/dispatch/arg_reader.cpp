/*
 * Turns JSON values into typed command arguments and finds them by key. Each converter tests the
 * JSON type before it extracts, so a mismatch comes back as an error result and not as an
 * exception from the library. The key lookup knows nothing of types; the reader's templates join
 * it to one converter for each argument.
 */
#include "app/dispatch/arg_reader.h"

#include <limits>

#include "records/json_words.h"

namespace qiro::dispatch {

namespace {

// Integers in range of [min, max]; refuses floating-point numbers even when whole.
template <class Int>
Result<Int> json_to_integer(const nlohmann::json& value, const char* expected) {
  using Limits = std::numeric_limits<Int>;
  // The library counts unsigned numbers as integers too, so this test comes first:
  // 18446744073709551615 would come out of the int64_t branch below as -1.
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(Limits::max())) return make_error(invalid_value(value, expected));
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    int64_t number = value.get<int64_t>();
    // int64_t is the only signed kind converted here, so the whole int64_t range fits it; a
    // narrower signed kind would need its own check.
    if constexpr (std::is_unsigned_v<Int>) {
      if (number < 0 || static_cast<uint64_t>(number) > static_cast<uint64_t>(Limits::max())) {
        return make_error(invalid_value(value, expected));
      }
    }
    return static_cast<Int>(number);
  }
  return make_error(invalid_type(value, expected));
}

}  // namespace

Result<std::string> json_to_string(const nlohmann::json& value) {
  if (!value.is_string()) return make_error(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<bool> json_to_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) return make_error(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<uint32_t> json_to_u32(const nlohmann::json& value) { return json_to_integer<uint32_t>(value, "u32"); }
Result<uint64_t> json_to_u64(const nlohmann::json& value) { return json_to_integer<uint64_t>(value, "u64"); }
Result<int64_t> json_to_i64(const nlohmann::json& value) { return json_to_integer<int64_t>(value, "i64"); }

Result<double> json_to_f64(const nlohmann::json& value) {
  if (!value.is_number()) return make_error(invalid_type(value, "f64"));
  return value.get<double>();
}

Result<std::vector<uint32_t>> json_to_u32_array(const nlohmann::json& value) {
  if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
  std::vector<uint32_t> numbers;
  numbers.reserve(value.size());
  for (const auto& element : value) {
    auto number = json_to_u32(element);
    // One bad element fails the whole array, and the cause does not tell its index.
    if (!number) return make_error(number.error());
    numbers.push_back(*number);
  }
  return numbers;
}

Result<std::vector<nlohmann::json>> json_to_json_array(const nlohmann::json& value) {
  if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
  return value.get<std::vector<nlohmann::json>>();
}

Result<VideoProxyKind> json_to_video_proxy_kind(const nlohmann::json& value) {
  const nlohmann::json* unit = nullptr;
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object()) {
    // This refuses an empty object too, so begin() below has an entry to read.
    if (value.size() != 1) return make_error(invalid_value_text("map", "map with a single key"));
    name = value.begin().key();
    unit = &value.begin().value();
  } else {
    return make_error(invalid_type(value, "string or map"));
  }
  auto kind = video_proxy_kind_from_name(name);
  if (!kind) {
    std::string names;
    for (auto known : kVideoProxyKindNames) names += (names.empty() ? "`" : ", `") + std::string(known) + "`";
    return make_error("unknown variant `" + name + "`, expected one of " + names);
  }
  // The name is judged first, so an unknown name with a wrong value reports the name. A plain
  // string leaves unit null and skips this.
  if (unit && !unit->is_null()) return make_error(invalid_type(*unit, "unit"));
  return *kind;
}

Result<const nlohmann::json*> ArgReader::lookup(std::string_view key) const {
  const auto* json = std::get_if<nlohmann::json>(&payload_);
  if (!json) {
    // The text is wrapped already; callers pass it on unchanged, or the prefix would appear twice.
    return wrap(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  // A payload that is not an object has no keys.
  if (!json->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = json->find(key);
  if (it == json->end()) return static_cast<const nlohmann::json*>(nullptr);
  // The pointer leads into the payload and holds only until that is moved or changed. A key
  // holding JSON null gives a non-null pointer.
  return &*it;
}

Error ArgReader::wrap(std::string_view key, const std::string& cause) const {
  return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + cause);
}

}  // namespace qiro::dispatch
