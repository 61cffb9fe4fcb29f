/*
 * Checks two SipHash variants against fixed answers: one in its 64-bit and 128-bit forms under a
 * counting key, the other in its 64-bit form under zero keys. Messages come mostly from a helper
 * that yields 00, 01, 02 and so on, so a message's length also fixes its content. The last test
 * writes a message in two pieces and compares the result with the one-call functions, which ties
 * streaming to the values checked before it.
 */
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/siphash.h"

namespace {

using qiro::SipHash128;
using qiro::SipHasher13;
using qiro::SipHasher24;

// The reference vectors: key 00 01 .. 0f, message i = the bytes 00 .. i-1.
constexpr uint64_t kReferenceK0 = 0x0706050403020100ULL;
// Key bytes are read as little-endian, so key byte 08 is the lowest byte here and 0f the highest.
constexpr uint64_t kReferenceK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<uint8_t> counting_bytes(size_t length) {
  std::vector<uint8_t> bytes(length);
  // The cast wraps after ff, so a length of 256 holds each byte value exactly once.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SipHash24, MatchesThePublished64BitVectors) {
  const std::array<uint64_t, 16> expected = {
      0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
      0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
      0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
      0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
  };
  // The index is also the message length: 0 is the empty message, 8 is one full word, and 15 is a
  // word plus seven bytes.
  for (size_t length = 0; length < expected.size(); ++length) {
    EXPECT_EQ(SipHasher24::hash64(kReferenceK0, kReferenceK1, counting_bytes(length)), expected[length])
        << "message length " << length;
  }
}

// The 128-bit vectors are listed as output bytes; low holds bytes 0..7.
SipHash128 from_output_bytes(const std::array<uint8_t, 16>& bytes) {
  SipHash128 hash;
  // Walks from the highest byte down, so the first output byte ends lowest: a3 81 7f 04 ba 25 a8
  // e6 becomes 0xe6a825ba047f81a3.
  for (int i = 7; i >= 0; --i) hash.low = (hash.low << 8) | bytes[i];
  for (int i = 15; i >= 8; --i) hash.high = (hash.high << 8) | bytes[i];
  return hash;
}

TEST(SipHash24, MatchesThePublished128BitVectors) {
  const std::array<std::array<uint8_t, 16>, 4> expected = {{
      {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93},
      {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45},
      {0x81, 0x77, 0x22, 0x8d, 0xa4, 0xa4, 0x5d, 0xc7, 0xfc, 0xa3, 0x8b, 0xde, 0xf6, 0x0a, 0xff, 0xe4},
      {0x9c, 0x70, 0xb6, 0x0c, 0x52, 0x67, 0xa9, 0x4e, 0x5f, 0x33, 0xb6, 0xb0, 0x29, 0x85, 0xed, 0x51},
  }};
  for (size_t length = 0; length < expected.size(); ++length) {
    EXPECT_EQ(SipHasher24::hash128(kReferenceK0, kReferenceK1, counting_bytes(length)),
              from_output_bytes(expected[length]))
        << "message length " << length;
  }
}

// Golden values of SipHash-1-3 with both keys zero, the message written in
// one piece.
TEST(SipHash13, GoldenValuesWithZeroKeys) {
  struct Case {
    std::vector<uint8_t> message;
    uint64_t expected;
  };
  std::vector<uint8_t> every_byte = counting_bytes(256);
  // Lengths 7 and 8 lie on either side of a full word. At 8, 64 and 256 the final block holds no
  // message bytes, just the length modulo 256, which is 0 for 256.
  const Case cases[] = {
      {{}, 0xd1fba762150c532c},
      {bytes_of("a"), 0x407448d2b89b1813},
      {bytes_of("abcdefg"), 0x6db12aae9070f506},
      {bytes_of("abcdefgh"), 0x3f7b849c0b8e35ea},
      {bytes_of("/index.html"), 0x400c586a6e2df20a},
      {bytes_of("hello, \xec\x84\xb8\xea\xb3\x84"), 0xfdecc9714653cf0d},
      {counting_bytes(64), 0x75e05fd5bbc870c6},
      {every_byte, 0x31ae646afba70308},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SipHasher13::hash64(0, 0, c.message), c.expected) << "length " << c.message.size();
  }
}

TEST(SipHash, SplitWritesEqualOneWrite) {
  const std::vector<uint8_t> message = counting_bytes(37);
  // Both ends are included, so at 0 the first write is empty and at 37 the second one is. The
  // splits between them cut words at every offset.
  for (size_t split = 0; split <= message.size(); ++split) {
    SipHasher13 narrow(0, 0);
    // The 128-bit form starts from a different state, so the width has to be known before the
    // first byte is written.
    SipHasher24 wide(kReferenceK0, kReferenceK1, SipHasher24::Width::Bits128);
    narrow.write(std::span(message).first(split));
    narrow.write(std::span(message).subspan(split));
    wide.write(std::span(message).first(split));
    wide.write(std::span(message).subspan(split));
    EXPECT_EQ(narrow.finish64(), SipHasher13::hash64(0, 0, message)) << split;
    EXPECT_EQ(wide.finish128(), SipHasher24::hash128(kReferenceK0, kReferenceK1, message)) << split;
  }
}

}  // namespace
