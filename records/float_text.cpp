/*
 * Both formatters split a finite double into sign, digits and decimal-point position with
 * shortest_digits, then choose a layout by where the point falls. The positional form writes out
 * every zero, while the JSON form changes to an exponent for very large and very small values.
 */
#include "records/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qiro {
namespace {

struct ShortestDigits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros (except the value 0: "0")
  int point = 0;       // position of the decimal point counted from the first digit
};

// std::to_chars without a precision gives the fewest digits that read back exactly. 1920.5 comes
// as 1.9205e+03, giving digits 19205 and point 4; 0.001 comes as 1e-03, giving digits 1 and point
// -2.
ShortestDigits shortest_digits(double value) {
  // The longest text, such as -1.7976931348623157e+308, has 24 characters, so the conversion fits
  // and its error code can be ignored.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;
  std::string text(buffer, end);
  ShortestDigits out;
  size_t pos = 0;
  if (text[pos] == '-') {
    out.negative = true;
    ++pos;
  }
  size_t e = text.find('e', pos);
  for (size_t i = pos; i < e; ++i) {
    if (text[i] != '.') out.digits.push_back(text[i]);
  }
  out.point = std::atoi(text.c_str() + e + 1) + 1;
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string float_text_positional(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  ShortestDigits d = shortest_digits(value);
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.digits == "0") {
    out += "0.0";
  } else if (d.point <= 0) {
    out += "0." + std::string(-d.point, '0') + d.digits;
  } else if (d.point >= n) {
    out += d.digits + std::string(d.point - n, '0') + ".0";
  } else {
    out += d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
  }
  return out;
}

std::string float_text_json(double value) {
  if (!std::isfinite(value)) return "null";
  ShortestDigits d = shortest_digits(value);
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  const int kk = d.point;
  // Zero or more means a whole number. 1920.5 has kk 4 and n 5, so k is -1 and the point falls
  // inside the digits.
  const int k = kk - n;  // exponent of the last digit
  if (d.digits == "0") {
    out += "0.0";
  } else if (k >= 0 && kk <= 16) {
    // 1e15 has kk 16 and is written out; 1e16 has kk 17 and takes the exponent form.
    out += d.digits + std::string(k, '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += d.digits.substr(0, kk) + "." + d.digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(-kk, '0') + d.digits;
  } else if (n == 1) {
    out += d.digits + "e" + std::to_string(kk - 1);
  } else {
    out += d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

}  // namespace qiro
