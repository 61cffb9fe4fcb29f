/*
 * Turns a JSON value into the words error texts use for it and builds the sentences around them.
 * invalid_type and invalid_value get the words from describe_json_value, which leaves floats to
 * format_shortest_double and strings to debug_quoted. They then pass them to their _text
 * counterparts, which hold the sentence itself, so a caller that brings its own words gets the
 * same phrasing.
 */
#include "records/json_words.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qiro {

// 30.0 arrives as 3e+01, so digits 3, point 2 and k 1 add one zero before the ".0". 1.5e-7 has
// digits 15 and point -6, below the positional range, and takes the exponent form.
std::string format_shortest_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest digits and exponent first, then the layout.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, end);
  // The sign is set aside so that digit positions count from the first digit.
  std::string sign;
  if (!scientific.empty() && scientific[0] == '-') {
    sign = "-";
    scientific.erase(0, 1);
  }
  auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exponent = std::stoi(scientific.substr(e + 1));
  if (digits == "0") return sign + "0.0";

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  const int k = point - length;    // value = digits * 10^k
  std::string out = sign;
  if (k >= 0 && point <= 16) {
    out += digits + std::string(k, '0') + ".0";
  } else if (point > 0 && point <= 16) {
    // 1920.5 has digits 19205 and point 4, so the split falls after 1920.
    out += digits.substr(0, point) + "." + digits.substr(point);
  } else if (point > -5 && point <= 0) {
    out += "0." + std::string(-point, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(point - 1);
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, because where char is signed the bytes of UTF-8 sequences would be negative, and the
  // test for values below 0x20 would escape them.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    // Read as unsigned, since values above the int64_t range would otherwise come out negative.
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + format_shortest_double(value.get<double>()) + "`";
    case Type::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
  }
  return "null";
}

std::string invalid_type_text(std::string_view found_words, std::string_view expected) {
  return "invalid type: " + std::string(found_words) + ", expected " + std::string(expected);
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return invalid_type_text(describe_json_value(found), expected);
}

// For a value of a fitting kind that lies out of range: -1 read as u32 gives "invalid value:
// integer `-1`, expected u32".
std::string invalid_value_text(std::string_view found_words, std::string_view expected) {
  return "invalid value: " + std::string(found_words) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return invalid_value_text(describe_json_value(found), expected);
}

}  // namespace qiro
