/*
 * Rebuilds the expected cache file names from raw bytes and compares them with what the naming
 * functions return, then checks the file write time in ticks. Bytes collects each input in order,
 * hashes the whole with SipHash-1-3 and prints it as hex, to which a test adds the readable
 * suffix. The order and width of the appended inputs are therefore part of what is tested.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "media_tools/cache_file_names.h"
#include "media_tools/media_source.h"
#include "platform/system/siphash.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;

using qiro::VideoProxyKind;

// The hash input written out byte by byte, as the names were defined.
struct Bytes {
  std::vector<uint8_t> data;
  // The closing 0xFF keeps neighbouring strings apart: "ab", "c" and "a", "bc" give different
  // bytes. UTF-8 text never contains 0xFF.
  Bytes& text(std::string_view s) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0xFF);
    return *this;
  }
  // Appends the low byte first, so le(240, 4) adds F0 00 00 00. size may be at most 8, as a longer
  // shift is undefined.
  Bytes& le(uint64_t value, int size) {
    for (int i = 0; i < size; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  // Sixteen digits and the terminator fit the buffer. Leading zeros are not printed, so a name can
  // start with fewer than sixteen digits.
  std::string hex() const {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llx",
                  static_cast<unsigned long long>(qiro::SipHasher13::hash64(0, 0, data)));
    return buffer;
  }
};

TEST(CacheFileNames, ProxyNameHashesItsInputsInTheirByteLayout) {
  const std::string source = "/media/Clip One.mov";
  Bytes with_time;
  // The 8-byte 1 before the time says that a time follows. Without a time, as in the second half,
  // an 8-byte 0 stands there and nothing follows it.
  with_time.text("v5-editor-webm-proxies").le(2, 8).text("linux").text(source).le(1, 8).le(133000000000000000ULL, 8)
      .le(240, 4);
  EXPECT_EQ(qiro::proxy_file_name(source, VideoProxyKind::EditorStandard, 240, 133000000000000000ULL),
            with_time.hex() + "-editor-standard-240p.webm");

  Bytes without_time;
  without_time.text("v5-editor-webm-proxies").le(0, 8).text("linux").text(source).le(0, 8).le(720, 4);
  EXPECT_EQ(qiro::proxy_file_name(source, VideoProxyKind::Standard, 720, std::nullopt),
            without_time.hex() + "-standard-720p.mp4");
}

TEST(CacheFileNames, HapNameHashesItsInputsInTheirByteLayout) {
  Bytes bytes;
  // Unlike the proxy kind, which is hashed as a number, the HAP kind goes in as text.
  bytes.text("optimized-v2").text("/a/b.webm").le(1, 8).le(42, 8).text("hap-alpha");
  EXPECT_EQ(qiro::hap_file_name("/a/b.webm", 42, "hap-alpha"), bytes.hex() + "-optimized.mov");
}

TEST(CacheFileNames, EveryInputChangesTheName) {
  const std::string source = "/v.mp4";
  std::set<std::string> names = {
      qiro::proxy_file_name(source, VideoProxyKind::Alpha, 240, 1),
      qiro::proxy_file_name(source, VideoProxyKind::EditorAlpha, 240, 1),
      qiro::proxy_file_name(source, VideoProxyKind::Alpha, 360, 1),
      qiro::proxy_file_name(source, VideoProxyKind::Alpha, 240, 2),
      qiro::proxy_file_name(source, VideoProxyKind::Alpha, 240, std::nullopt),
      qiro::proxy_file_name("/V.mp4", VideoProxyKind::Alpha, 240, 1),  // not normalised
  };
  // A set drops duplicates, so any two equal names would lower the count.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_NE(qiro::hap_file_name(source, 1, "hap"), qiro::hap_file_name(source, 1, "hap-q"));
  EXPECT_NE(qiro::hap_file_name(source, 1, "hap"), qiro::hap_file_name(source, 2, "hap"));
}

TEST(FileInfo, WriteTimeInTicksSince1601) {
  EXPECT_EQ(qiro::unix_time_to_ticks(0, 0), 116444736000000000ULL);
  // A tick is 100 ns: one second is 10000000 ticks, and 999 ns give 9, the rest being cut off.
  EXPECT_EQ(qiro::unix_time_to_ticks(1, 999), 116444736000000000ULL + 10000000ULL + 9);

  TempFolder t;
  const auto file = t.path() / "clip.mp4";
  std::ofstream(file) << "x";
  // UTIME_OMIT leaves the access time alone; only the write time is set.
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(qiro::file_write_time_ticks(file), qiro::unix_time_to_ticks(1700000000, 123456789));
  EXPECT_EQ(qiro::file_write_time_ticks(t.path() / "missing"), std::nullopt);
}

}  // namespace
