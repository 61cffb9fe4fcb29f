// A clip whose source delivers the first part of the file and then stops
// answering, as a network share gone quiet does: the decoder's thread stays
// blocked in a read, and dropping the decoder (eviction, a timeline that no
// longer has the clip, the engine's end, all under the engine lock) must
// return at once all the same.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "native_engine/cli_decoder/cli_decoder.h"
#include "native_engine/decoder_reaper.h"
#include "native_engine/libav_decoder/libav_decoder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using qiro::test_support::TempFolder;

// A FIFO fed with the start of a real clip (its header and the start of
// its first frames), then held open without another byte until released.
// FFmpeg reading it waits in a read while it probes the stream.
class StalledSource {
 public:
  explicit StalledSource(const std::filesystem::path& clip) : path_(folder_ / "stalled.ts") {
    std::ifstream in(clip, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 16);
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Read-write, so opening never waits for a reader and closing gives it
    // the end of the input.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      size_t written = 0;
      while (written < bytes.size() && !released_) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n > 0) written += size_t(n);
        pollfd ready{fd_, POLLOUT, 0};
        if (n <= 0) ::poll(&ready, 1, 10);
      }
      delivered_ = written == bytes.size();
    });
  }
  ~StalledSource() { release(); }

  const std::filesystem::path& path() const { return path_; }
  // Every byte delivered was read: the reader waits for more.
  bool read_to_the_stall() const {
    int unread = 0;
    return delivered_ && ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0;
  }
  // The source answers again: the reader meets the end of its input.
  void release() {
    released_ = true;
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  TempFolder folder_{"qiro-stalled"};
  std::filesystem::path path_;
  int fd_ = -1;
  std::thread writer_;
  std::atomic<bool> released_{false};
  std::atomic<bool> delivered_{false};
};

std::unique_ptr<qiro::DecoderBackend> libav_on(const std::filesystem::path& path, const qiro::NativeClip& clip) {
  qiro::LibavDecoderConfig config;
  config.path = path;
  config.width = clip.width;
  config.height = clip.height;
  config.fps = clip.fps;
  auto decoder = qiro::LibavDecoder::start(config);
  return decoder.ok() ? std::move(*decoder) : nullptr;
}

std::unique_ptr<qiro::DecoderBackend> cli_on(const std::filesystem::path& path, const qiro::NativeClip& clip) {
  qiro::CliReaderConfig config;
  config.ffmpeg = "ffmpeg";
  config.path = path;
  config.width = clip.width;
  config.height = clip.height;
  config.fps = clip.fps;
  return std::make_unique<qiro::CliDecoder>(config);
}

struct Backend {
  const char* name;
  std::unique_ptr<qiro::DecoderBackend> (*make)(const std::filesystem::path&, const qiro::NativeClip&);
};

class StalledSourceDrop : public ::testing::TestWithParam<Backend> {};

TEST_P(StalledSourceDrop, DroppingTheDecoderReturnsAtOnceAndItsThreadIsJoinedLater) {
  const qiro::NativeClip clip = test_media::clip_of(test_media::Kind::TransportStream);
  StalledSource source(clip.path);
  auto decoder = GetParam().make(source.path(), clip);
  ASSERT_TRUE(decoder);
  // The decoder reads on past what the source delivered.
  decoder->request_window(0.0, 3.0, true, 1, 0, kTestBudget);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!source.read_to_the_stall() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(source.read_to_the_stall());
  std::this_thread::sleep_for(100ms);  // the decoder now waits in a read

  // The source stays stalled until the drop has returned: a drop that
  // waited for the read would never return, and the limit only bounds how
  // long the test takes to say so.
  auto dropping = std::async(std::launch::async, [&] { decoder.reset(); });
  const bool returned = dropping.wait_for(30s) == std::future_status::ready;
  source.release();  // a drop that waits for the read ends now, so the test ends
  dropping.get();
  EXPECT_TRUE(returned) << "dropping waited for the stalled read";
  EXPECT_TRUE(qiro::wait_for_reaped_decoders(30s));
  EXPECT_EQ(child_process_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, StalledSourceDrop,
                         ::testing::Values(Backend{"Libav", libav_on}, Backend{"Cli", cli_on}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
