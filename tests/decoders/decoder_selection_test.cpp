/*
 * Checks how a decoder is picked for a clip and how its log lines are thinned out. The early tests
 * pin the inputs of the choice one at a time: two environment variables, a marker scan of the
 * file's start, and the clip's alpha mode. They then check the back end that results, "libav" or
 * "cli". The open_decoder test polls a decoder that first reports "opening" until a failure or a
 * back end's name appears. The log test passes in its own time points, so it needs no waiting.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "native_engine/decoder_selection.h"
#include "native_engine/libav_decoder/libav_log.h"
#include "test_media.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::ScopedEnv;
using qiro::test_support::TempFolder;

TEST(DecoderSelection, EnvironmentSwitches) {
  // The whole value must match, whatever its case: "Cli" forces the child process, but "cli " with
  // a trailing space and "clix" do not. A nullptr row stands for the variable being unset.
  const std::pair<const char*, bool> decoder_values[] = {
      {"cli", true}, {"CLI", true}, {"Cli", true}, {"cli ", false}, {"clix", false}, {"", false}, {nullptr, false}};
  for (auto [value, forced] : decoder_values) {
    ScopedEnv env("QIRO_NATIVE_DECODER", value);
    // Streaming a null char pointer is undefined, so the unset row prints a word instead.
    EXPECT_EQ(qiro::child_process_decoder_forced(), forced) << (value ? value : "unset");
  }
  // Hardware decoding is allowed by default, and of these values just "0" and "false" in either
  // case turn it off. "no", "off" and "00" leave it on.
  const std::pair<const char*, bool> hardware_values[] = {
      {"0", false}, {"false", false}, {"FALSE", false}, {"no", true}, {"off", true}, {"00", true}, {nullptr, true}};
  for (auto [value, allowed] : hardware_values) {
    ScopedEnv env("QIRO_NATIVE_HW_DECODE", value);
    EXPECT_EQ(qiro::hardware_decode_allowed_by_environment(), allowed) << (value ? value : "unset");
  }
}

TEST(DecoderSelection, MatroskaVp9Marker) {
  EXPECT_TRUE(qiro::has_matroska_vp9(test_media::clip_path(test_media::Kind::Vp9Alpha)));
  EXPECT_FALSE(qiro::has_matroska_vp9(test_media::clip_path(test_media::Kind::H264)));
  // A file that cannot be opened counts as having no marker; the caller gets false, not an error.
  EXPECT_FALSE(qiro::has_matroska_vp9("/nonexistent/file.webm"));
  const TempFolder temp;
  const auto late = temp / "late-marker.bin";
  // The marker starts at offset 4096, the first byte outside the scanned range. The temporary
  // stream is destroyed at the end of this statement, which flushes and closes the file before the
  // next line reads it.
  std::ofstream(late, std::ios::binary) << std::string(4096, 'x') << "V_VP9";
  EXPECT_FALSE(qiro::has_matroska_vp9(late));  // beyond the first 4096 bytes
}

TEST(DecoderSelection, BackEndPerClip) {
  using test_media::Kind;
  struct Case {
    const char* name;
    qiro::NativeClip clip;
    const char* forced;
    const char* backend;
  };
  // Same file as the alpha row, with just the clip's alphaMode changed, so a different back end
  // can come only from that field.
  qiro::NativeClip vp9_without_alpha = test_media::clip_of(Kind::Vp9Alpha);
  vp9_without_alpha.alphaMode = qiro::NativeAlphaMode::None;
  qiro::NativeClip missing = test_media::clip_of(Kind::H264);
  missing.path = "/nonexistent/clip.mp4";
  const Case cases[] = {
      {"H.264 in process", test_media::clip_of(Kind::H264), nullptr, "libav"},
      {"HAP alpha in process", test_media::clip_of(Kind::HapAlpha), nullptr, "libav"},
      {"forced child process", test_media::clip_of(Kind::H264), "Cli", "cli"},
      {"VP9 with alpha", test_media::clip_of(Kind::Vp9Alpha), nullptr, "cli"},
      {"same VP9 file without alpha", vp9_without_alpha, nullptr, "libav"},
      {"missing file", missing, nullptr, "cli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("QIRO_NATIVE_DECODER", c.forced);
    auto decoder = qiro::choose_decoder_backend(c.clip, "ffmpeg");
    // Stops the test here on a null decoder, since the next line dereferences it.
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->decoder_diagnostics().decoderBackend, c.backend);
  }
}

// A clip path that would block in open() (a FIFO nobody writes, a device)
// or fetch from the network is refused on the decoder's opening thread; the
// engine's call returns at once and nothing opens the path.
TEST(DecoderSelection, SourcesThatAreNoPlainFilesAreRefusedWithoutBeingOpened) {
  const TempFolder temp;
  const auto fifo = temp / "stuck.mov";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A listening socket that counts whoever connects.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  // The port stays zero, so bind lets the kernel pick a free one; getsockname below reads it back
  // for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp4";
  const std::string real = test_media::clip_path(test_media::Kind::H264).string();

  struct Case {
    std::string path;
    const char* failure;
  };
  // The first three rows exist but are not regular files. The URL is looked up as a path, hence
  // "not found". The NUL row starts with a real clip's path: a C call would stop at the NUL and
  // open that clip, so the refusal must come earlier.
  const Case cases[] = {
      {fifo.string(), "source is not a regular file: "},
      {temp.path().string(), "source is not a regular file: "},
      {"/dev/zero", "source is not a regular file: "},
      {url, "source file not found: http://"},
      {real + std::string(1, '\0') + "tail", "file name contained an unexpected NUL byte"},
      {(temp / "missing.mov").string(), "source file not found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each path is tried with the variable unset and with "cli", so the refusal has to hold for
    // both choices. The cast gives both list elements one type, without which the loop would not
    // compile.
    for (const char* forced : {static_cast<const char*>(nullptr), "cli"}) {
      ScopedEnv env("QIRO_NATIVE_DECODER", forced);
      qiro::NativeClip clip = test_media::clip_of(test_media::Kind::H264);
      clip.path = c.path;
      clip.alphaMode = qiro::NativeAlphaMode::Straight;  // the VP9 check reads the file's start
      auto decoder = qiro::open_decoder(clip, "ffmpeg");
      EXPECT_EQ(decoder->decoder_diagnostics().decoderBackend, "opening") << "checked on the caller's thread";
      // Up to 3000 polls 10 ms apart, about 30 seconds. Until the failure shows, frame_at must
      // succeed with a frame that is not ready.
      for (int i = 0; i < 3000 && !decoder->failure(); ++i) {
        auto choice = decoder->frame_at(0.0);
        ASSERT_TRUE(choice.ok());
        EXPECT_FALSE(choice->ready);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // The loop may also end by running out of polls, so this guards the dereferences below.
      ASSERT_TRUE(decoder->failure());
      // Searching backwards from position 0 can match only there, which makes this a prefix test;
      // the rest of the message may vary.
      EXPECT_EQ(decoder->failure()->rfind(c.failure, 0), 0u) << *decoder->failure();
      EXPECT_FALSE(decoder->wait_for_exact_frame(0.0).ok()) << "a bake frame gives up at once";
    }
  }
  // No reader ever opened the FIFO: a writer that will not wait finds none.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(writer, -1);
  // ENXIO is what a non-blocking write-only open gives for a FIFO without a reader. Checking it
  // rules out other failures, such as a missing path.
  EXPECT_EQ(errno, ENXIO);
  // The listener is non-blocking, so an empty queue gives -1 at once; a waiting connection would
  // give a descriptor of 0 or more.
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "nothing connected to the URL";
  ::close(listener);

  // A plain file opens as before, off the caller's thread.
  auto decoder = qiro::open_decoder(test_media::clip_of(test_media::Kind::H264), "ffmpeg");
  // Ends as soon as the back end has a name, or after about 30 seconds.
  for (int i = 0; i < 3000 && decoder->decoder_diagnostics().decoderBackend == "opening"; ++i) {
    (void)decoder->frame_at(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(decoder->decoder_diagnostics().decoderBackend, "libav");
  EXPECT_FALSE(decoder->failure());
}

TEST(DecoderLog, RepeatedLinesAreCountedNotPrinted) {
  using Clock = qiro::libav::RepeatedLines::Clock;
  qiro::libav::RepeatedLines lines(std::chrono::seconds(5));
  const Clock::time_point t0{};
  int printed = 0;
  for (int i = 0; i < 300; ++i) {
    // The lines differ only in one number, i % 40, and must still count as the same complaint. The
    // last comes at 299 * 3 = 897 ms, well inside the five seconds.
    const std::string line = "[h264 @ 0x55d0] error while decoding MB " + std::to_string(i % 40) + " 7\n";
    if (lines.admit(line, t0 + std::chrono::milliseconds(i * 3))) ++printed;
  }
  EXPECT_EQ(printed, 1) << "a second of the same complaint prints once";
  EXPECT_EQ(lines.admit("[h264 @ 0x55d0] concealing 12 errors\n", t0 + std::chrono::seconds(1)),
            "[h264 @ 0x55d0] concealing 12 errors\n")
      << "another kind of line still shows";
  // Six seconds is past the five-second span, so the line prints again with the count held back:
  // 300 fed less 1 printed is 299. The other kind of line admitted in between did not disturb that
  // count.
  EXPECT_EQ(lines.admit("[h264 @ 0x55d0] error while decoding MB 3 7\n", t0 + std::chrono::seconds(6)),
            "[h264 @ 0x55d0] error while decoding MB 3 7 (and 299 more like it)\n");
  // One second after the last printing, so a new quiet span has begun.
  EXPECT_FALSE(lines.admit("[h264 @ 0x55d0] error while decoding MB 9 7\n", t0 + std::chrono::seconds(7)));
}

}  // namespace
