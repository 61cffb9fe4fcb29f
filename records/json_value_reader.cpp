/*
 * Reads single JSON values into native types under strict kinds and ranges, and words the errors.
 * The type of out selects the overload, which is how the header's templates for vectors, optionals
 * and record fields reach these readers. Each reader assigns out only after its checks pass, so a
 * failed read leaves it unchanged. A wrong JSON kind gives an invalid type error, an integer or
 * float outside the range an invalid value error.
 */
#include "records/json_value_reader.h"

#include <cmath>
#include <limits>

#include "records/json_words.h"

namespace qiro {
namespace {

template <class T>
Result<void> read_unsigned(const Json& value, T& out, const char* expected) {
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    // For u32, 4294967295 passes and 4294967296 is refused; for u64 the test is never true.
    if (n > std::numeric_limits<T>::max()) return invalid_value_error(value, expected);
    out = static_cast<T>(n);
    return {};
  }
  if (value.is_number_integer()) return invalid_value_error(value, expected);  // negative
  // Floats end here too, so 5.0 is not accepted as an integer.
  return invalid_type_error(value, expected);
}

}  // namespace

Error invalid_type_error(const Json& value, std::string_view expected) {
  return make_error(invalid_type(value, expected));
}

Error invalid_value_error(const Json& value, std::string_view expected) {
  return make_error(invalid_value(value, expected));
}

// For an array that is too short, read_record_array passes the index of the first field left
// without its element; for one that is too long, the whole length.
Error invalid_length_error(size_t length, std::string_view expected) {
  return make_error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error missing_field_error(std::string_view key) { return make_error("missing field `" + std::string(key) + "`"); }

Error duplicate_field_error(std::string_view key) {
  return make_error("duplicate field `" + std::string(key) + "`");
}

Result<void> read_json_value(const Json& value, uint32_t& out) { return read_unsigned(value, out, "u32"); }

Result<void> read_json_value(const Json& value, uint64_t& out) { return read_unsigned(value, out, "u64"); }

Result<void> read_json_value(const Json& value, int64_t& out) {
  // is_number_integer is also true for unsigned values, so they are excluded here and get the
  // range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<int64_t>();
    return {};
  }
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return invalid_value_error(value, "i64");
    out = static_cast<int64_t>(n);
    return {};
  }
  return invalid_type_error(value, "i64");
}

Result<void> read_json_value(const Json& value, double& out) {
  // Unsigned comes first because is_number_integer holds for it too, and get<int64_t> would turn
  // values from 2^63 up negative. Integers beyond 2^53 may be rounded.
  if (value.is_number_unsigned()) {
    out = static_cast<double>(value.get<uint64_t>());
  } else if (value.is_number_integer()) {
    out = static_cast<double>(value.get<int64_t>());
  } else if (value.is_number_float()) {
    out = value.get<double>();
  } else {
    return invalid_type_error(value, "f64");
  }
  return {};
}

Result<void> read_json_value(const Json& value, float& out) {
  // Checked here so that the error names f32; given a number, the f64 reader called below cannot
  // fail.
  if (!value.is_number()) return invalid_type_error(value, "f32");
  double wide = 0.0;
  (void)read_json_value(value, wide);
  // From here on a double rounds to infinity as f32, which no JSON writer can
  // give back: the largest float plus half of its last step.
  constexpr double kFirstOverflowing = 0x1.ffffffp127;
  if (std::fabs(wide) >= kFirstOverflowing) return invalid_value_error(value, "f32");
  out = static_cast<float>(wide);
  return {};
}

Result<void> read_json_value(const Json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type_error(value, "a boolean");
  out = value.get<bool>();
  return {};
}

Result<void> read_json_value(const Json& value, std::string& out) {
  if (!value.is_string()) return invalid_type_error(value, "a string");
  out = value.get<std::string>();
  return {};
}

}  // namespace qiro
