/*
 * Checks two spellings of a double, positional and JSON, against one table. Both use the shortest
 * digits that read back as the same value. In the table they part where JSON takes an exponent, at
 * 1e-6 and below and at 1e16 and above, and at infinities and NaN, which JSON can only write as
 * null.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "records/float_text.h"

namespace {

struct FloatCase {
  double value;
  const char* positional;
  const char* json;
};

TEST(FloatText, ShortestDigitsInBothForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const FloatCase cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {16.0, "16.0", "16.0"},
      {1920.5, "1920.5", "1920.5"},
      {0.1, "0.1", "0.1"},
      {-2.25, "-2.25", "-2.25"},
      {0.001, "0.001", "0.001"},
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "0.000001", "1e-6"},
      {1e-7, "0.0000001", "1e-7"},
      {1.5e-7, "0.00000015", "1.5e-7"},
      {1e16, "10000000000000000.0", "1e16"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {123456789012345680.0, "123456789012345680.0", "1.2345678901234568e17"},
      {18446744073709551616.0, "18446744073709552000.0", "1.8446744073709552e19"},
      {29.97, "29.97", "29.97"},
      {inf, "inf", "null"},
      {-inf, "-inf", "null"},
      {std::nan(""), "NaN", "null"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(qiro::float_text_json(c.value), c.json);
    EXPECT_EQ(qiro::float_text_positional(c.value), c.positional);
  }
  EXPECT_EQ(qiro::float_text_json(1.5e300), "1.5e300");
  // 1.5e300 is 15 times 1e299, hence 299 zeros after the two digits.
  EXPECT_EQ(qiro::float_text_positional(1.5e300), "15" + std::string(299, '0') + ".0");
}

}  // namespace
