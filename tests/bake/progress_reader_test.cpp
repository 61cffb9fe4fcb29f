/*
 * Checks how ffmpeg's progress text becomes numbers, first line by line and then as byte streams
 * sent through a real pipe to the reader.
 */
#include "bake/ffmpeg_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiro::bake {
namespace {

// Blanks around the number and one sign are accepted. 9223372036854775808 is one more than int64_t
// can hold and gives no value instead of wrapping.
TEST(ProgressLine, ParsesTheTrimmedSignedValueOfOutTimeMs) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"out_time_ms=1000000", 1000000},
      {"out_time_ms=  42 \t", 42},
      {"out_time_ms=-5", -5},
      {"out_time_ms=+7", 7},
      {"out_time_ms=N/A", std::nullopt},
      {"out_time_ms=", std::nullopt},
      {"out_time_ms=+-5", std::nullopt},
      {"out_time_ms=1e3", std::nullopt},
      {"out_time_ms=9223372036854775808", std::nullopt},
      {"out_time_us=1000000", std::nullopt},
      {"frame=12", std::nullopt},
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(parse_progress_line(line), value) << line;
}

std::vector<int64_t> read_all(const std::string& stream_bytes) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // Nobody reads yet, so the whole input must fit in the pipe's buffer; the longest here is about
  // 20 kB. The write end is closed before reading, or the reader would wait forever for the end.
  EXPECT_EQ(::write(fds[1], stream_bytes.data(), stream_bytes.size()), static_cast<ssize_t>(stream_bytes.size()));
  ::close(fds[1]);
  process::PipeReader reader{UniqueFd(fds[0])};
  std::vector<int64_t> values;
  read_progress(reader, [&](int64_t value) { values.push_back(value); });
  return values;
}

// The value 200 has no newline after it and still counts.
TEST(ProgressStream, ReportsEveryParsedLineUntilTheStreamEnds) {
  EXPECT_EQ(read_all("frame=1\nout_time_ms=N/A\nout_time_ms=100\r\nprogress=continue\nout_time_ms=200"),
            (std::vector<int64_t>{100, 200}));
  // A line that is not UTF-8 ends the reading.
  EXPECT_EQ(read_all("out_time_ms=1\n\xff\xfe\nout_time_ms=2\n"), (std::vector<int64_t>{1}));
  // Lines longer than one read still come out whole.
  EXPECT_EQ(read_all(std::string(20000, 'x') + "\nout_time_ms=3\n"), (std::vector<int64_t>{3}));
}

}  // namespace
}  // namespace qiro::bake
