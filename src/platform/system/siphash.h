/*
 * Computes a keyed hash of a byte stream that may arrive in pieces. write() gathers bytes into
 * 8-byte little-endian words and mixes each full word into four state words; finish64() and
 * finish128() close a copy of that state with the leftover bytes and the length. The width is
 * fixed in the constructor because it changes the state before the first byte, so finish128()
 * belongs with Bits128 and finish64() with Bits64.
 */
#pragma once
// SipHash with its compression and finalisation round counts as parameters:
// SipHash-2-4 is the published standard, SipHash-1-3 the variant our file
// names, decoder keys and the embedded asset index use. Both output widths.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qiro {

struct SipHash128 {
  uint64_t low = 0;   // output bytes 0..7, little-endian
  uint64_t high = 0;  // output bytes 8..15
  bool operator==(const SipHash128&) const = default;
};

template <int CompressionRounds, int FinalizationRounds>
class SipHasher {
  static_assert(CompressionRounds > 0 && FinalizationRounds > 0);

 public:
  enum class Width { Bits64, Bits128 };

  SipHasher(uint64_t k0, uint64_t k1, Width width = Width::Bits64) : width_(width) {
    v0_ = k0 ^ 0x736f6d6570736575ULL;
    v1_ = k1 ^ 0x646f72616e646f6dULL;
    v2_ = k0 ^ 0x6c7967656e657261ULL;
    v3_ = k1 ^ 0x7465646279746573ULL;
    if (width_ == Width::Bits128) v1_ ^= 0xee;
  }

  // How the input is split does not affect the hash. Writing 5 bytes and then 6 takes 3 of the 6
  // to fill the tail, compresses one word and keeps 3. Between calls tail_size_ is at most 7.
  void write(std::span<const uint8_t> bytes) {
    length_ += bytes.size();
    size_t offset = 0;
    while (offset < bytes.size()) {
      size_t take = std::min<size_t>(8 - tail_size_, bytes.size() - offset);
      std::memcpy(tail_ + tail_size_, bytes.data() + offset, take);
      tail_size_ += take;
      offset += take;
      if (tail_size_ == 8) {
        compress(load_le(tail_));
        tail_size_ = 0;
      }
    }
  }
  void write(std::string_view text) {
    write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  // Finish without changing the hasher, so either may be called again.
  uint64_t finish64() const {
    SipHasher copy = *this;
    return copy.finalize_first();
  }
  SipHash128 finish128() const {
    SipHasher copy = *this;
    SipHash128 result;
    result.low = copy.finalize_first();
    // Continues from the state that finalize_first() left, so the low half must be computed first.
    copy.v1_ ^= 0xdd;
    copy.rounds(FinalizationRounds);
    result.high = copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
    return result;
  }

  static uint64_t hash64(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes) {
    SipHasher hasher(k0, k1);
    hasher.write(bytes);
    return hasher.finish64();
  }
  static SipHash128 hash128(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes) {
    SipHasher hasher(k0, k1, Width::Bits128);
    hasher.write(bytes);
    return hasher.finish128();
  }

 private:
  // Built by shifts, so the result is the same on any byte order: bytes 01 02 followed by zeros
  // give 0x0201.
  static uint64_t load_le(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
  }

  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }
  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }
  void compress(uint64_t message) {
    v3_ ^= message;
    rounds(CompressionRounds);
    v0_ ^= message;
  }
  // The last word holds the length modulo 256 in its top byte and up to 7 leftover bytes below, so
  // they cannot overlap. For 11 bytes the top byte is 0x0b above 3 tail bytes. It is compressed
  // even when the tail is empty.
  uint64_t finalize_first() {
    uint64_t last = static_cast<uint64_t>(length_ & 0xff) << 56;
    for (size_t i = 0; i < tail_size_; ++i) last |= static_cast<uint64_t>(tail_[i]) << (8 * i);
    compress(last);
    v2_ ^= width_ == Width::Bits128 ? 0xee : 0xff;
    rounds(FinalizationRounds);
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

  Width width_;
  uint64_t v0_, v1_, v2_, v3_;
  uint8_t tail_[8] = {};
  size_t tail_size_ = 0;
  uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

}  // namespace qiro
