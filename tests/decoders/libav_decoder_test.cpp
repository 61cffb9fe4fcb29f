#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "decode_helpers.h"
#include "native_engine/libav_decoder/libav_decoder.h"
#include "tests/support/scoped_env.h"

namespace {

using test_media::Kind;

std::unique_ptr<qiro::LibavDecoder> libav_for(Kind kind, bool hardware_allowed = false) {
  const qiro::NativeClip clip = test_media::clip_of(kind);
  qiro::LibavDecoderConfig config;
  config.path = clip.path;
  config.width = clip.width;
  config.height = clip.height;
  config.fps = clip.fps;
  config.alpha_mode = clip.alphaMode;
  config.hardware_allowed = hardware_allowed;
  auto decoder = qiro::LibavDecoder::start(config);
  EXPECT_TRUE(decoder.ok());
  return decoder.ok() ? std::move(*decoder) : nullptr;
}

class LibavRandomAccess : public ::testing::TestWithParam<Kind> {};

TEST_P(LibavRandomAccess, EveryFrameShowsTheIndexItIsLabelledWith) {
  auto decoder = libav_for(GetParam());
  ASSERT_TRUE(decoder);
  const double frame = 1.0 / test_media::kFps;
  expect_labelled_frame(*decoder, 1.0, 30);                 // first request
  expect_labelled_frame(*decoder, 1.0 + frame, 31);         // +1 frame
  expect_labelled_frame(*decoder, 2.5 + frame, 76);         // +1.5 s
  expect_labelled_frame(*decoder, 2.5, 75);                 // back 1 frame
  expect_labelled_frame(*decoder, 2.5 - 2 * frame, 73);     // back 2 more
  // A new generation (playing after paused) seeks anew.
  decoder->request_window(0.5, 0.75, true, 1, 0, kTestBudget);
  auto resumed = decoder->wait_for_exact_frame(0.5);
  ASSERT_TRUE(resumed.ok()) << resumed.error();
  EXPECT_EQ(test_media::drawn_index(resumed->frame), 15);
  const auto d = decoder->decoder_diagnostics();
  EXPECT_EQ(d.decoderBackend, "libav");
  EXPECT_GE(d.decoderSeekCount, 2u);
  EXPECT_GE(d.requestedPlaybackGeneration, 1u);
  EXPECT_FALSE(decoder->ready_frame_indices().empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, LibavRandomAccess, ::testing::Values(Kind::H264, Kind::Hap, Kind::HapAlpha),
                         [](const auto& info) {
                           switch (info.param) {
                             case Kind::H264: return std::string("H264");
                             case Kind::Hap: return std::string("Hap");
                             default: return std::string("HapAlpha");
                           }
                         });

TEST(LibavDecoder, AlphaPlaneComesThrough) {
  auto decoder = libav_for(Kind::HapAlpha);
  const auto choice = exact_frame_at(*decoder, 0.5);
  ASSERT_EQ(choice.frame->size(), decoder->frame_byte_size());
  const uint8_t alpha = choice.frame->data()[choice.frame->size() - 1];
  EXPECT_NEAR(alpha, 200, 3);
}

TEST(LibavDecoder, SaysItDecodesInSoftwareOncePerProcess) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    auto decoder = libav_for(Kind::Hap);
    exact_frame_at(*decoder, 0.0);
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = printed.find("using software decode"); at != std::string::npos;
       at = printed.find("using software decode", at + 1)) {
    ++lines;
  }
  EXPECT_LE(lines, 1u) << printed;  // none when an earlier test of this process said it
}

// The engine's alpha hold waits for no frame past the end of a stream.
TEST(LibavDecoder, ReportsTheEndOfItsStreamUntilItSeeksAway) {
  auto decoder = libav_for(Kind::HapAlpha);
  const double last = (test_media::kFrames - 1) / test_media::kFps;
  expect_labelled_frame(*decoder, last, test_media::kFrames - 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!decoder->decoder_diagnostics().isEof && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(decoder->decoder_diagnostics().isEof);
  expect_labelled_frame(*decoder, 0.0, 0);  // a seek back to the start
  EXPECT_FALSE(decoder->decoder_diagnostics().isEof);
}

TEST(LibavDecoder, AFreshDecoderAskedPastTheLastFrameAnswersTheLastFrame) {
  const double last = (test_media::kFrames - 1) / test_media::kFps;
  for (Kind kind : {Kind::H264, Kind::Hap}) {
    // Within the last half-frame of the clip (index 90, one past the last),
    // and three frames further.
    for (double past : {0.5, 0.9, 3.0}) {
      auto decoder = libav_for(kind);
      expect_labelled_frame(*decoder, last + past / test_media::kFps, test_media::kFrames - 1);
    }
  }
}

// A request whose window drops the frames around the decode position, taken
// over by the next request before the worker saw it: the frame the worker
// decoded last is wanted again and must be decoded again.
TEST(LibavDecoder, TheLastDecodedFrameTrimmedFromTheRingIsDecodedAgain) {
  const double u = 1 / test_media::kFps;
  for (Kind kind : {Kind::H264, Kind::Hap}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto decoder = libav_for(kind);
    // As a bake tick asks: the worker decodes on to frame 15 and stops.
    decoder->request_window(14 * u, 16 * u, false, 1, 0, kTestBudget);
    ASSERT_TRUE(decoder->wait_for_exact_frame(14 * u).ok());
    decoder->request_window(0.0, 2 * u, false, 1, 0, kTestBudget);
    decoder->request_window(15 * u, 17 * u, false, 1, 0, kTestBudget);
    auto choice = decoder->wait_for_exact_frame(15 * u);
    ASSERT_TRUE(choice.ok()) << choice.error();
    EXPECT_EQ(test_media::drawn_index(choice->frame), 15);
  }
}

TEST(LibavDecoder, TransportStreamStartIsClipTimeZero) {
  auto decoder = libav_for(Kind::TransportStream);
  expect_labelled_frame(*decoder, 0.0, 0);
  expect_labelled_frame(*decoder, 1.0, 30);
}

TEST(LibavDecoder, PausedNudgesAtTheEndOfTheFileKeepDecoding) {
  auto decoder = libav_for(Kind::H264);
  const double last = (test_media::kFrames - 1) / test_media::kFps;
  expect_labelled_frame(*decoder, last, test_media::kFrames - 1);
  // Past the end: the last frame stays, and no error appears.
  decoder->request_window(last + 0.1, last + 0.35, false, 1, 0, kTestBudget);
  auto past = decoder->frame_at(last + 0.1);
  ASSERT_TRUE(past.ok()) << past.error();
  expect_labelled_frame(*decoder, last - 1 / test_media::kFps, test_media::kFrames - 2);
  expect_labelled_frame(*decoder, last, test_media::kFrames - 1);
  decoder->request_window(last + 0.2, last + 0.45, false, 1, 0, kTestBudget);
  auto again = decoder->frame_at(last + 0.2);
  ASSERT_TRUE(again.ok()) << again.error();
}

TEST(LibavDecoder, FailingHardwareDeviceFallsBackToSoftware) {
  // The real device creation, with a driver no machine has: it fails on
  // every machine, with or without a video device.
  qiro::test_support::ScopedEnv driver("LIBVA_DRIVER_NAME", "qiro-no-such-driver");
  ::testing::internal::CaptureStderr();
  auto decoder = libav_for(Kind::H264, /*hardware_allowed=*/true);
  expect_labelled_frame(*decoder, 0.2, 6);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(decoder->decoder_diagnostics().decoderBackend, "libav");
  EXPECT_NE(log.find("[NativeEngineDiagnostics] VAAPI initialization failed; using software decode: "
                     "av_hwdevice_ctx_create failed with code -"),
            std::string::npos)
      << log;
}

TEST(LibavDecoder, MissingFileReportsOnceThenPlaceholder) {
  qiro::LibavDecoderConfig config;
  config.path = "/nonexistent/clip.mov";
  config.width = 4;
  config.height = 2;
  config.fps = 30;
  auto decoder = qiro::LibavDecoder::start(config);
  ASSERT_TRUE(decoder.ok());
  std::optional<std::string> error;
  for (int i = 0; i < 15000 && !error; ++i) {
    auto choice = (*decoder)->frame_at(0.0);
    if (!choice.ok()) error = choice.error();
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("failed to open video with libavformat: ", 0), 0u) << *error;
  auto placeholder = (*decoder)->frame_at(0.0);
  ASSERT_TRUE(placeholder.ok());
  EXPECT_FALSE(placeholder->ready);
  EXPECT_EQ(placeholder->frame->size(), 4u * 2 + 2 * 2 * 1);
  // Its worker has ended: the decoder says why for as long as it lives.
  for (int i = 0; i < 5000 && !(*decoder)->failure(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ((*decoder)->failure(), error);
  EXPECT_EQ((*decoder)->failure(), error);
}

int process_threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// HAP decodes on slice threads, but the clips active at once share the
// cores: eight clips start no more helpers than the machine has cores.
TEST(LibavDecoder, HapDecodersShareTheCores) {
  const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  const int before = process_threads();
  std::vector<std::unique_ptr<qiro::LibavDecoder>> decoders;
  auto frame_of_all = [&](double t, uint64_t active) {
    for (auto& decoder : decoders) {
      decoder->request_window(t, t + 0.25, false, active, 0, kTestBudget);
      auto choice = decoder->wait_for_exact_frame(t);
      ASSERT_TRUE(choice.ok()) << choice.error();
      EXPECT_EQ(test_media::drawn_index(choice->frame), *choice->displayedFrameIndex);
    }
  };
  decoders.push_back(libav_for(Kind::Hap));
  frame_of_all(1.0, 1);
  if (cores > 1) {
    // The worker and its conversion threads are not all: the decoding has its own.
    EXPECT_GT(process_threads() - before, cores);
  }
  while (decoders.size() < 8) decoders.push_back(libav_for(Kind::Hap));
  frame_of_all(2.0, 8);  // the first decoder gives back what it took alone
  EXPECT_LE(process_threads() - before, 8 + 2 * cores);
}

// Frame threads hold frames back: a playing HAP clip still shows every
// frame while clips beside it come and go (its threads change) and up to
// its last.
TEST(LibavDecoder, PlayingHapShowsEveryFrameAcrossAThreadChangeAndToItsEnd) {
  auto decoder = libav_for(Kind::Hap);
  for (int index = 60; index < test_media::kFrames; ++index) {
    SCOPED_TRACE("frame " + std::to_string(index));
    const double t = index / test_media::kFps;
    decoder->request_window(t, t + 0.25, true, index >= 66 && index < 76 ? 8 : 1, 0, kTestBudget);
    auto choice = decoder->wait_for_exact_frame(t);
    ASSERT_TRUE(choice.ok()) << choice.error();
    EXPECT_EQ(test_media::drawn_index(choice->frame), index);
  }
}

TEST(LibavDecoder, ManyCreateRequestDropCyclesEndCleanly) {
  for (int i = 0; i < 200; ++i) {
    // Every fourth a HAP clip, whose first request opens its decoder again on threads.
    const qiro::NativeClip clip = test_media::clip_of(i % 4 == 1 ? Kind::Hap : Kind::H264);
    qiro::LibavDecoderConfig config;
    config.path = clip.path;
    config.width = clip.width;
    config.height = clip.height;
    config.fps = clip.fps;
    auto decoder = qiro::LibavDecoder::start(config);
    ASSERT_TRUE(decoder.ok());
    if (i % 2) (*decoder)->request_window(i / 100.0, i / 100.0 + 0.5, i % 4 == 1, 1, 0, kTestBudget);
  }
}

}  // namespace
