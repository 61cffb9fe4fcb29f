/*
 * Derives the file names under which converted videos can be found again. Both name functions feed
 * a fixed version text and the inputs of the conversion into a fresh NameHasher, then put its
 * hexadecimal result before a readable suffix. The order and width of the writes are part of the
 * name: changing either, or a version text, gives the same source another name, and files made
 * earlier are no longer matched.
 */
#include "media_tools/cache_file_names.h"

#include <cstdio>

#include "platform/system/siphash.h"

namespace qiro {

namespace {

// Indexed by the numeric value of VideoProxyKind without a range check, so the rows must stay in
// the order of the enumerators.
constexpr VideoProxyFormat kFormats[] = {
    {"standard", "mp4", "mp4", "libx264", "yuv420p"},
    {"alpha", "webm", "webm", "libvpx-vp9", "yuva420p"},
    {"editor-standard", "webm", "webm", "libvpx-vp9", "yuv420p"},
    {"editor-alpha", "webm", "webm", "libvpx-vp9", "yuva420p"},
};

class NameHasher {
 public:
  void text(std::string_view value) {
    hasher_.write(value);
    separator();
  }
  // Ends a text with a byte that valid UTF-8 cannot contain, so "ab" then "c" hashes differently
  // from "a" then "bc".
  void separator() {
    const uint8_t mark = 0xFF;
    hasher_.write(std::span(&mark, 1));
  }
  void u64(uint64_t value) { little_endian(value, 8); }
  void u32(uint32_t value) { little_endian(value, 4); }
  // The leading 0 or 1 keeps a missing time apart from a time of zero ticks.
  void write_time(std::optional<uint64_t> ticks) {
    u64(ticks ? 1 : 0);
    if (ticks) u64(*ticks);
  }
  std::string hex() const {
    // 64 bits take at most 16 hexadecimal digits, plus the terminator. Leading zeros are not
    // printed, so the length varies: 0xa1 gives "a1".
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(hasher_.finish64()));
    return buffer;
  }

 private:
  // Shifting puts the lowest byte first whatever the processor's own order: 720 as four bytes is
  // D0 02 00 00. At most 8 bytes fit.
  void little_endian(uint64_t value, int bytes) {
    uint8_t out[8];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
    hasher_.write(std::span(out, static_cast<size_t>(bytes)));
  }
  SipHasher13 hasher_{0, 0};
};

}  // namespace

const VideoProxyFormat& video_proxy_format(VideoProxyKind kind) { return kFormats[static_cast<int>(kind)]; }

std::string proxy_file_name(const std::string& source_path, VideoProxyKind kind, uint32_t max_height,
                            std::optional<uint64_t> write_time_ticks) {
  NameHasher hash;
  hash.text("v5-editor-webm-proxies");
  hash.u64(static_cast<uint64_t>(kind));
  hash.text(kProxyHashSystemName);
  hash.text(source_path);
  hash.write_time(write_time_ticks);
  hash.u32(max_height);
  const VideoProxyFormat& format = video_proxy_format(kind);
  return hash.hex() + "-" + std::string(format.file_word) + "-" + std::to_string(max_height) + "p." +
         std::string(format.extension);
}

std::string hap_file_name(const std::string& source_path, std::optional<uint64_t> write_time_ticks,
                          const std::string& target_kind) {
  NameHasher hash;
  hash.text("optimized-v2");
  hash.text(source_path);
  hash.write_time(write_time_ticks);
  hash.text(target_kind);
  return hash.hex() + "-optimized.mov";
}

}  // namespace qiro
