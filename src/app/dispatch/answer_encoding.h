#pragma once
// A command's success value as the JSON text sent back to the page.
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/native_diagnostics.h"

namespace qiro::dispatch {

// Invalid UTF-8 (a path from the file system, say) is replaced, never thrown on.
template <class Json>
std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Bytes go back compactly: "[1,2,3]".
inline std::string encode_bytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    const unsigned value = bytes[i];
    if (value >= 100) out += static_cast<char>('0' + value / 100);
    if (value >= 10) out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
  }
  out += ']';
  return out;
}

// A record offers `nlohmann::ordered_json to_ordered_json(const Record&)`,
// found by argument-dependent lookup, with its keys in declaration order.
template <class T>
concept Record = requires(const T& record) {
  { to_ordered_json(record) } -> std::convertible_to<nlohmann::ordered_json>;
};

inline std::string encode_answer(std::monostate) { return "null"; }
inline std::string encode_answer(bool value) { return value ? "true" : "false"; }
inline std::string encode_answer(uint64_t value) { return std::to_string(value); }
inline std::string encode_answer(const std::string& value) { return dump_json(nlohmann::json(value)); }
inline std::string encode_answer(const std::vector<std::string>& values) { return dump_json(nlohmann::json(values)); }
inline std::string encode_answer(const std::vector<uint8_t>& bytes) { return encode_bytes(bytes); }
// A held value: its objects keep their keys in ascending byte order.
inline std::string encode_answer(const nlohmann::json& value) { return dump_json(value); }
inline std::string encode_answer(const nlohmann::ordered_json& value) { return dump_json(value); }

inline std::string encode_answer(const NativeDiagnosticsSnapshot& snapshot) {
  return serialize_native_diagnostics(snapshot);
}

template <Record T>
std::string encode_answer(const T& record) {
  return dump_json(nlohmann::ordered_json(to_ordered_json(record)));
}

template <Record T>
std::string encode_answer(const std::vector<T>& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& record : records) list.push_back(to_ordered_json(record));
  return dump_json(list);
}

}  // namespace qiro::dispatch
