#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "native_engine/cli_decoder/cli_decoder.h"
#include "native_engine/decoder_reaper.h"
#include "native_engine/frame_index.h"
#include "tests/support/temp_folder.h"

namespace {

using test_media::Kind;

qiro::CliReaderConfig cli_config(Kind kind, std::filesystem::path ffmpeg = "ffmpeg") {
  const qiro::NativeClip clip = test_media::clip_of(kind);
  qiro::CliReaderConfig config;
  config.ffmpeg = std::move(ffmpeg);
  config.path = clip.path;
  config.width = clip.width;
  config.height = clip.height;
  config.fps = clip.fps;
  config.alpha_mode = clip.alphaMode;
  config.force_libvpx_vp9 = kind == Kind::Vp9Alpha;
  return config;
}

size_t open_descriptor_count() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

void request_until_end_of_stream(qiro::CliDecoder& decoder, double t, bool playing) {
  for (int i = 0; i < 1000; ++i) {
    decoder.request_window(t, t + 0.25, playing, 1, 0, kTestBudget);
    if (decoder.decoder_diagnostics().isEof) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(CliDecoder, RestartsLabelTheFirstFrameWithItsOwnIndex) {
  for (double t : {1.0, 1.01, 1.02, 1.0334, 1.05}) {
    qiro::CliDecoder decoder(cli_config(Kind::H264));
    expect_labelled_frame(decoder, t, qiro::frame_index_at(t, test_media::kFps));
  }
}

TEST(CliDecoder, ReadsOnWithoutRestartingAndKeepsTheLastFramePastTheEnd) {
  qiro::CliDecoder decoder(cli_config(Kind::H264));
  expect_labelled_frame(decoder, 2.0, 60);
  expect_labelled_frame(decoder, 2.0 + 3 / test_media::kFps, 63);
  expect_labelled_frame(decoder, 2.9, 87);
  // Past the end of the file: the last picture stays, marked as a fallback.
  const double past = 3.5;
  request_until_end_of_stream(decoder, past, false);
  auto choice = decoder.frame_at(past);
  ASSERT_TRUE(choice.ok());
  EXPECT_TRUE(choice->fallback);
  EXPECT_TRUE(choice->ready);
  EXPECT_EQ(test_media::drawn_index(choice->frame), test_media::kFrames - 1);
}

TEST(CliDecoder, PlayingPastTheEndShowsTheLastFrameOverAnEarlierHeldOne) {
  qiro::CliDecoder decoder(cli_config(Kind::H264));
  expect_labelled_frame(decoder, 2.0, 60);
  // Playing on: the window reaches back to the shown frame 78, while the
  // frames read after the request past the end are behind it and not stored.
  const qiro::FrameChoice shown = exact_frame_at(decoder, 2.6, true);
  ASSERT_EQ(test_media::drawn_index(shown.frame), 78);
  request_until_end_of_stream(decoder, 3.5, true);
  auto choice = decoder.frame_at(3.5);
  ASSERT_TRUE(choice.ok());
  EXPECT_TRUE(choice->fallback);
  EXPECT_EQ(choice->displayedFrameIndex, test_media::kFrames - 1);
  EXPECT_EQ(test_media::drawn_index(choice->frame), test_media::kFrames - 1);
}

TEST(CliDecoder, Vp9WithAlphaDeliversAlpha) {
  qiro::CliDecoder decoder(cli_config(Kind::Vp9Alpha));
  const qiro::FrameChoice choice = exact_frame_at(decoder, 1.0);
  ASSERT_TRUE(choice.frame);
  EXPECT_EQ(test_media::drawn_index(choice.frame), 30);
  EXPECT_NEAR(choice.frame->data()[choice.frame->size() - 1], 200, 4);
}

// Resumes playback from a pause twice, each time waiting until the reader
// has taken the new playback generation. It takes the second only after it
// has done all it could for the first: started ffmpeg and read from it.
void let_the_reader_try(qiro::CliDecoder& decoder, double t) {
  for (uint64_t generation = 1; generation <= 2; ++generation) {
    decoder.request_window(t, t + 0.25, false, 1, 0, kTestBudget);
    decoder.request_window(t, t + 0.25, true, 1, 0, kTestBudget);
    for (int i = 0; i < 4000 && decoder.decoder_diagnostics().consumedPlaybackGeneration < generation; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(decoder.decoder_diagnostics().consumedPlaybackGeneration, generation) << "the reader never took it";
  }
}

TEST(CliDecoder, MissingProgramOrFileGivesPlaceholders) {
  for (auto config : {cli_config(Kind::H264, "/nonexistent/ffmpeg"), [] {
         auto c = cli_config(Kind::H264);
         c.path = "/nonexistent/clip.mp4";
         return c;
       }()}) {
    SCOPED_TRACE(config.ffmpeg.string() + " " + config.path);
    qiro::CliDecoder decoder(config);
    let_the_reader_try(decoder, 1.0);
    auto choice = decoder.frame_at(1.0);
    ASSERT_TRUE(choice.ok());
    EXPECT_FALSE(choice->ready);
    EXPECT_FALSE(choice->displayedFrameIndex.has_value());
    EXPECT_EQ(choice->frame->size(), decoder.frame_byte_size());
  }
  // Without ffmpeg the decoder is dead and says why; a missing file is
  // ffmpeg's to find out.
  qiro::CliDecoder without_ffmpeg(cli_config(Kind::H264, "/nonexistent/ffmpeg"));
  let_the_reader_try(without_ffmpeg, 1.0);
  for (int i = 0; i < 4000 && !without_ffmpeg.failure(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(without_ffmpeg.failure(), "failed to run ffmpeg: No such file or directory (os error 2)");
}

TEST(CliDecoder, ABakesWaitEndsAtOnceWithTheReasonNoFrameCanCome) {
  struct Case {
    qiro::CliReaderConfig config;
    const char* reason;
  } cases[] = {
      {cli_config(Kind::H264, "/nonexistent/ffmpeg"), "failed to run ffmpeg: No such file or directory (os error 2)"},
      {[] {
         auto c = cli_config(Kind::H264);
         c.path = "/nonexistent/clip.mp4";
         return c;
       }(),
       "the video ended without a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    qiro::CliDecoder decoder(c.config);
    decoder.request_window(1.0, 1.0 + 0.25, false, 1, 0, kTestBudget);
    auto choice = decoder.wait_for_exact_frame(1.0);
    ASSERT_FALSE(choice.ok());
    EXPECT_EQ(choice.error(), std::string("native bake frame 30 is not ready (displayed None): ") + c.reason);
  }
}

TEST(CliDecoder, AFreshDecoderAskedPastTheLastFrameAnswersTheLastFrame) {
  const double last = (test_media::kFrames - 1) / test_media::kFps;
  // Within the last half-frame of the clip (index 90, one past the last),
  // and three frames further.
  for (double past : {0.5, 0.9, 3.0}) {
    qiro::CliDecoder decoder(cli_config(Kind::H264));
    expect_labelled_frame(decoder, last + past / test_media::kFps, test_media::kFrames - 1);
  }
}

// ffmpeg whose frames come through one every half second, as on a machine
// too busy to decode faster. Each frame let through adds a line to
// "delivered" in the folder.
std::filesystem::path slow_ffmpeg(const std::filesystem::path& folder) {
  const auto script = folder / "slow-ffmpeg";
  const size_t frame_bytes = test_media::kWidth * test_media::kHeight * 3 / 2;
  std::ofstream(script) << "#!/bin/sh\n"
                        << "frame='" << folder.string() << "/frame-'$$\n"
                        << "ffmpeg \"$@\" | while dd of=\"$frame\" bs=" << frame_bytes
                        << " count=1 iflag=fullblock status=none && [ -s \"$frame\" ]; do cat \"$frame\"; echo >> '"
                        << (folder / "delivered").string() << "'; sleep 0.5; done\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(CliDecoder, ABakeWaitsForASlowDecoderAsLongAsItsFramesKeepComing) {
  qiro::test_support::TempFolder folder;
  qiro::CliDecoder decoder(cli_config(Kind::H264, slow_ffmpeg(folder.path())));
  expect_labelled_frame(decoder, 0.0, 0);
  // Frame 24 is read on to, 24 half-second pauses away: frame by frame.
  expect_labelled_frame(decoder, 24 / test_media::kFps, 24);
  std::ifstream delivered(folder.path() / "delivered");
  const auto lines = std::count(std::istreambuf_iterator<char>(delivered), std::istreambuf_iterator<char>(), '\n');
  // Frame 24's own line may follow its frame: the 24 before it are written.
  EXPECT_GE(lines, 24) << "the frames did not come one at a time";
}

// ffmpeg that pipes three frames and then leaves the pipe to a child of its
// own that never writes nor ends (its pid in "holder"): killing ffmpeg does
// not end the reader's read, as with a child stuck in the kernel.
std::filesystem::path stuck_ffmpeg(const std::filesystem::path& folder) {
  const auto script = folder / "stuck-ffmpeg";
  const size_t frame_bytes = test_media::kWidth * test_media::kHeight * 3 / 2;
  std::ofstream(script) << "#!/bin/sh\n"
                        << "head -c " << 3 * frame_bytes << " /dev/zero\n"
                        << "sleep 600 &\n"
                        << "echo $! > '" << (folder / "holder").string() << "'\n"
                        << "wait\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(CliDecoder, ADroppedDecoderLetsGoOfItsFramesWhileItsReaderIsStuck) {
  qiro::test_support::TempFolder folder;
  std::weak_ptr<const qiro::FrameBytes> held;
  {
    qiro::CliDecoder decoder(cli_config(Kind::H264, stuck_ffmpeg(folder.path())));
    for (int i = 0; i < 4000 && held.expired(); ++i) {
      decoder.request_window(0.0, 0.25, false, 1, 0, kTestBudget);
      auto choice = decoder.frame_at(0.0);
      ASSERT_TRUE(choice.ok());
      if (choice->ready) held = choice->frame;
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(held.expired()) << "no frame came";
    for (int i = 0; i < 4000 && !std::filesystem::exists(folder.path() / "holder"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_TRUE(held.expired()) << "the stuck reader keeps the decoder's frames";
  pid_t holder = 0;
  std::ifstream(folder.path() / "holder") >> holder;
  if (holder > 0) ::kill(holder, SIGKILL);
}

TEST(CliDecoder, RestartsLeaveNoZombieAndNoDescriptor) {
  ASSERT_TRUE(qiro::wait_for_reaped_decoders(std::chrono::seconds(10)));
  const size_t descriptors = open_descriptor_count();
  {
    qiro::CliDecoder decoder(cli_config(Kind::H264));
    for (int i = 0; i < 50; ++i) {
      // Alternating far jumps: each one kills the child and starts another.
      const double t = (i % 2) ? 0.5 : 2.5;
      const auto choice = exact_frame_at(decoder, t);
      ASSERT_EQ(test_media::drawn_index(choice.frame), qiro::frame_index_at(t, test_media::kFps));
    }
    EXPECT_LE(child_process_count(), 1u);
  }
  // A dropped decoder's child is killed at once and reaped on the reaper's thread.
  ASSERT_TRUE(qiro::wait_for_reaped_decoders(std::chrono::seconds(10)));
  EXPECT_EQ(child_process_count(), 0u);
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST(CliDecoder, DroppingWhileReadingEndsPromptly) {
  for (int i = 0; i < 20; ++i) {
    qiro::CliDecoder decoder(cli_config(Kind::H264));
    decoder.request_window(0.0, 3.0, true, 1, 0, kTestBudget);
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(qiro::wait_for_reaped_decoders(std::chrono::seconds(10)));
  EXPECT_EQ(child_process_count(), 0u);
}

}  // namespace
