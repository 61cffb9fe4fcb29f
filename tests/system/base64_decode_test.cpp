/*
 * Checks base64 decoding against fixed pairs: accepted texts by their bytes, refused ones by the
 * exact error with its symbol and offset.
 */
#include "platform/system/base64_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace qiro {
namespace {

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Base64Decode, DecodesTheStandardAlphabetWithPadding) {
  // The last case gives its length because the bytes start with a NUL, where a plain C string
  // would end.
  const std::pair<const char*, std::string> cases[] = {
      {"", ""},         {"QQ==", "A"},       {"QUI=", "AB"},          {"QUJD", "ABC"},
      {"+/8=", "\xfb\xff"}, {"AAEC/w==", std::string("\x00\x01\x02\xff", 4)},
  };
  for (const auto& [encoded, decoded] : cases) {
    auto bytes = base64_decode(encoded);
    ASSERT_TRUE(bytes) << encoded << ": " << bytes.error();
    EXPECT_EQ(text_of(*bytes), decoded) << encoded;
  }
}

TEST(Base64Decode, RefusesWhatIsNotCanonicalStandardBase64) {
  // 45 is '-', which belongs to the URL-safe alphabet. In "QR==" the R stands for 010001, and its
  // low four bits are left over after one byte; they must be zero, as in "QQ==".
  const std::pair<const char*, const char*> cases[] = {
      {"QQ", "invalid padding"},       {"QUI", "invalid padding"},       {"Q===", "invalid padding"},
      {"QQ=A", "invalid padding"},     {"QUJDQ", "invalid length"},      {"QQ-_", "invalid symbol 45 at offset 2"},
      {"QU I", "invalid symbol 32 at offset 2"}, {"QR==", "invalid last symbol 82 at offset 1"},
  };
  for (auto [encoded, error] : cases) {
    auto bytes = base64_decode(encoded);
    ASSERT_FALSE(bytes) << encoded;
    EXPECT_EQ(bytes.error(), error) << encoded;
  }
}

}  // namespace
}  // namespace qiro
