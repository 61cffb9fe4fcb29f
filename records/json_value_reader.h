#pragma once
// The reading rules shared by every native record: one reader per value
// type, records in object form (keys in byte order, unknown keys skipped)
// or array form (fields in declaration order), and the error texts in the
// words the front end already knows from the engine.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro {

using Json = nlohmann::json;

Error invalid_type_error(const Json& value, std::string_view expected);
Error invalid_value_error(const Json& value, std::string_view expected);
Error invalid_length_error(size_t length, std::string_view expected);
Error missing_field_error(std::string_view key);
Error duplicate_field_error(std::string_view key);

Result<void> read_json_value(const Json& value, uint32_t& out);
Result<void> read_json_value(const Json& value, uint64_t& out);
Result<void> read_json_value(const Json& value, int64_t& out);
Result<void> read_json_value(const Json& value, float& out);
Result<void> read_json_value(const Json& value, double& out);
Result<void> read_json_value(const Json& value, bool& out);
Result<void> read_json_value(const Json& value, std::string& out);

template <class T>
Result<void> read_json_value(const Json& value, std::vector<T>& out) {
  if (!value.is_array()) return invalid_type_error(value, "a sequence");
  std::vector<T> items;
  items.reserve(value.size());
  for (const Json& element : value) {
    T item{};
    if (auto read = read_json_value(element, item); !read) return read;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

template <class T>
Result<void> read_json_value(const Json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T item{};
  if (auto read = read_json_value(value, item); !read) return read;
  out = std::move(item);
  return {};
}

// What an object without the key yields.
enum class WhenAbsent { Fails, TakesDefault, IsNone };

template <class R>
struct RecordField {
  const char* key;
  WhenAbsent absent;
  std::function<Result<void>(const Json&, R&)> read;
};

template <class R, class T>
RecordField<R> record_field(const char* key, T R::*member, WhenAbsent absent = WhenAbsent::Fails) {
  return {key, absent, [member](const Json& value, R& record) { return read_json_value(value, record.*member); }};
}

template <class R, size_t N>
Result<void> read_record_object(const Json& object, const std::array<RecordField<R>, N>& fields, R& out) {
  std::array<bool, N> seen{};
  // The parsed object keeps its keys sorted by their bytes.
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    const std::string& key = entry.key();
    for (size_t i = 0; i < N; ++i) {
      if (key != fields[i].key) continue;
      if (seen[i]) return duplicate_field_error(key);
      seen[i] = true;
      if (auto read = fields[i].read(entry.value(), out); !read) return read;
      break;
    }
  }
  for (size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].absent == WhenAbsent::Fails) return missing_field_error(fields[i].key);
  }
  return {};
}

template <class R, size_t N>
Result<void> read_record_array(const Json& array, std::string_view name, const std::array<RecordField<R>, N>& fields,
                               R& out) {
  const size_t length = array.size();
  for (size_t i = 0; i < N; ++i) {
    if (i < length) {
      if (auto read = fields[i].read(array[i], out); !read) return read;
    } else if (fields[i].absent != WhenAbsent::TakesDefault) {
      // An optional field without a default still needs its element.
      return invalid_length_error(i, "struct " + std::string(name) + " with " + std::to_string(N) + " elements");
    }
  }
  if (length > N) return invalid_length_error(length, "fewer elements in array");
  return {};
}

// A record's defaults are its members' initial values, so `out` must be fresh.
template <class R, size_t N>
Result<void> read_record(const Json& value, std::string_view name, const std::array<RecordField<R>, N>& fields,
                         R& out) {
  if (value.is_object()) return read_record_object(value, fields, out);
  if (value.is_array()) return read_record_array(value, name, fields, out);
  return invalid_type_error(value, "struct " + std::string(name));
}

}  // namespace qiro
