// The streaming encoder with the real ffmpeg, 64 x 36 frames.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bake_fixture.h"
#include "decoded_video.h"
#include "bake/ffmpeg_child.h"
#include "bake/streaming_encoder.h"
#include "tests/support/scoped_env.h"

namespace qiro::bake::testing {
namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 36;
constexpr int kFrames = 30;

// Frame i is grey at level 8 * (i + 1): order and count show in the video.
uint8_t level_of(int index) { return static_cast<uint8_t>(8 * (index + 1)); }

void expect_frames_in_order(const fs::path& video, int count) {
  auto levels = decoded_grey_levels(video, kWidth, kHeight);
  ASSERT_EQ(levels.size(), static_cast<size_t>(count)) << video;
  for (int i = 0; i < count; ++i) EXPECT_NEAR(levels[i], level_of(i), 3.0) << "frame " << i;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class StreamingEncoderTest : public BakeTest {
 protected:
  pid_t encoder_pid(const std::string& folder) {
    auto encoders = processes.encoders.lock();
    return encoders->at(folder)->child->lock()->pid();
  }

  std::vector<int64_t> progress_of(const std::string& folder) {
    std::vector<int64_t> times;
    for (const auto& event : host.emitted()) {
      if (event.event != "output-bake-progress") continue;
      EXPECT_EQ(event.payload.at("directory"), folder);
      EXPECT_EQ(event.payload.at("outputId"), "output");
      times.push_back(event.payload.at("outTimeMs"));
    }
    return times;
  }

  // Finishes on another thread; a finish that hangs is cancelled and fails the test.
  std::shared_ptr<webview::CapturedAnswer> finish_within(const std::string& folder, std::chrono::seconds limit) {
    auto finished = std::async(std::launch::async, [&] { return finish(folder); });
    if (finished.wait_for(limit) == std::future_status::timeout) {
      ADD_FAILURE() << "finishing " << folder << " did not end";
      (void)bake::cancel_output_bake_process(host, folder, processes);
    }
    return finished.get();
  }
};

TEST(EncoderArguments, RateTextIsPlainShortestDecimal) {
  const std::pair<double, const char*> cases[] = {{30, "30"}, {29.97, "29.97"}, {0.5, "0.5"},
                                                  {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"}};
  for (auto [fps, text] : cases) EXPECT_EQ(rate_text(fps), text) << fps;
  EXPECT_EQ(streaming_encoder_arguments(1920, 1080, 29.97, "/o.mp4"),
            (std::vector<std::string>{"-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1920x1080", "-r", "29.97",
                                      "-i", "pipe:0", "-progress", "pipe:1", "-nostats", "-an", "-vf",
                                      "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                                      "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                                      "-movflags", "+faststart", "/o.mp4"}));
}

TEST_F(StreamingEncoderTest, StartRefusesBadSizeRateAndFolder) {
  const std::string folder = prepare();
  EXPECT_EQ(start(folder, 0, 0, 0)->error(), "output bake size must be greater than zero");
  EXPECT_EQ(start(folder, 64, 36, 0)->error(), "output bake fps must be greater than zero");
  EXPECT_EQ(start(temp.path().string())->error(), "output bake path is outside the output bake cache");
  EXPECT_TRUE(processes.encoders.lock()->empty());
}

TEST_F(StreamingEncoderTest, AStartIntoAFolderThatTakesNoWriteIsRefusedBeforeAnyFrame) {
  const std::string folder = prepare();
  {
    test_support::ScopedFileSizeLimit full(1024);
    EXPECT_EQ(start(folder)->error(), "failed to write to output bake folder: File too large (os error 27)");
  }
  EXPECT_TRUE(processes.encoders.lock()->empty());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"output-bake.json"}) << "the check leaves nothing behind";
  // Room again: the same folder starts.
  EXPECT_EQ(ok(start(folder)), folder + "/output.mp4");
  EXPECT_EQ(ok(cancel(folder)), true);
}

TEST_F(StreamingEncoderTest, StreamedFramesComeBackInOrderWithGrowingProgress) {
  const std::string folder = prepare();
  EXPECT_EQ(ok(start(folder)), folder + "/output.mp4");
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(write_frame(folder, grey_frame(kWidth, kHeight, level_of(i)))->ok()) << i;
    // Spread over more than one of ffmpeg's half-second progress periods.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  EXPECT_EQ(ok(finish(folder)), folder + "/output.mp4");
  expect_frames_in_order(fs::path(folder) / "output.mp4", kFrames);

  auto times = progress_of(folder);
  ASSERT_GE(times.size(), 2u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]);
  EXPECT_GT(times.back(), times.front());
  EXPECT_GE(times.back(), 900000);  // 30 frames at 30 fps, in microseconds

  EXPECT_TRUE(processes.encoders.lock()->empty());
  EXPECT_EQ(finish(folder)->error(), "output bake encoder is not running");
}

TEST_F(StreamingEncoderTest, RefusedSecondStartLeavesTheRunningBakeAlone) {
  const std::string folder = prepare();
  ok(start(folder));
  // ffmpeg opens its output once the first packet is out: up to 20 frames
  // go in, then the test waits for a busy ffmpeg to get through them.
  int written = 0;
  struct stat before {};
  for (int looks = 0; ::stat((folder + "/output.mp4").c_str(), &before) != 0; ++looks) {
    ASSERT_LT(looks, 3000) << "ffmpeg did not open its output";
    if (written < 20) ASSERT_TRUE(write_frame(folder, grey_frame(kWidth, kHeight, level_of(written++)))->ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Another spelling of the same folder reaches the same entry.
  EXPECT_EQ(start(folder + "/")->error(), "output bake encoder is already running for this directory");
  struct stat after {};
  ASSERT_EQ(::stat((folder + "/output.mp4").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_GE(after.st_size, before.st_size);

  for (const int end = written + 5; written < end; ++written) {
    ASSERT_TRUE(write_frame(folder, grey_frame(kWidth, kHeight, level_of(written)))->ok());
  }
  ok(finish(folder));
  expect_frames_in_order(fs::path(folder) / "output.mp4", written);
}

TEST_F(StreamingEncoderTest, CancelMidStreamEndsAndReapsFfmpeg) {
  const std::string folder = prepare();
  ok(start(folder));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_frame(folder, grey_frame(kWidth, kHeight, level_of(i)))->ok());
  const pid_t pid = encoder_pid(folder);
  EXPECT_EQ(ok(cancel(folder)), true);
  EXPECT_TRUE(processes.encoders.lock()->empty());
  EXPECT_TRUE(process_gone(pid)) << "ffmpeg " << pid << " is still there (running or a zombie)";
  EXPECT_FALSE(fs::exists(fs::path(folder) / "output.mp4")) << "no partial video stays";
  EXPECT_EQ(write_frame(folder, grey_frame(kWidth, kHeight, 0))->error(), "output bake encoder is not running");
  EXPECT_EQ(ok(cancel(folder)), false);
  // The native bake's cancel is the same command.
  EXPECT_EQ(ok(call("cancel_native_output_bake", {{"directory", folder}})), false);
}

TEST_F(StreamingEncoderTest, TwoEncodersAtOnceBothFinish) {
  const std::string first = prepare("project", "first");
  const std::string second = prepare("project", "second");
  ok(start(first));
  ok(start(second));
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(write_frame(first, grey_frame(kWidth, kHeight, level_of(i)))->ok());
    ASSERT_TRUE(write_frame(second, grey_frame(kWidth, kHeight, level_of(i)))->ok());
  }
  // The first must finish while the second still runs: no pipe of the first
  // may be held open by the second ffmpeg.
  EXPECT_TRUE(finish_within(first, std::chrono::seconds(30))->ok());
  EXPECT_TRUE(finish_within(second, std::chrono::seconds(30))->ok());
  expect_frames_in_order(fs::path(first) / "output.mp4", 6);
  expect_frames_in_order(fs::path(second) / "output.mp4", 6);
}

TEST_F(StreamingEncoderTest, WritingToADeadEncoderAnswersBrokenPipe) {
  const std::string folder = prepare();
  ok(start(folder));
  {
    auto encoders = processes.encoders.lock();
    auto child = encoders->at(folder)->child->lock();
    ASSERT_TRUE(child->kill());
    ASSERT_TRUE(child->wait());
  }
  // The writer takes a frame while the call returns: the lost write is
  // answered by a later frame call, at the latest once its queue is full,
  // and by every call after it.
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(write_frame(folder, grey_frame(kWidth, kHeight, 0))->error());
  const std::string lost = "failed to write output bake frame: Broken pipe (os error 32)";
  EXPECT_EQ(answers[2], lost);
  EXPECT_EQ(answers[3], lost);
  // The encoder stays until the page cancels it; finishing reports the failure.
  auto finished = call("finish_native_output_bake", {{"directory", folder}});
  EXPECT_EQ(finished->error().rfind("ffmpeg failed: ", 0), 0u) << finished->error();
  EXPECT_FALSE(fs::exists(fs::path(folder) / "output.mp4"));
}

TEST_F(StreamingEncoderTest, AWriteLostBehindAnEncoderThatEndsWellIsNoSuccess) {
  const std::string folder = prepare();
  // An ffmpeg that stops reading at once and still exits 0 later.
  temp.script("closing-bin/ffmpeg", "exec 0<&-\nsleep 1\nexit 0");
  test_support::ScopedEnv path("PATH", (temp.path() / "closing-bin").string() + ":" + getenv("PATH"));
  ok(start(folder));
  const pid_t pid = encoder_pid(folder);
  const fs::path its_input = fs::path("/proc") / std::to_string(pid) / "fd" / "0";
  for (int i = 0; i < 3000 && fs::exists(its_input); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(fs::exists(its_input));

  // The one frame is taken by the writer; its failure can only come at the finish.
  ASSERT_TRUE(write_frame(folder, grey_frame(kWidth, kHeight, 0))->ok());
  auto finished = finish(folder);
  EXPECT_EQ(finished->error(), "failed to write output bake frame: Broken pipe (os error 32)");
  EXPECT_TRUE(processes.encoders.lock()->empty());
}

TEST_F(StreamingEncoderTest, ACancelEndsAWriteThatFfmpegNeverTakes) {
  const std::string folder = prepare();
  // An ffmpeg that never reads: once the pipe is full the writer waits in a
  // write and one more frame waits in its queue.
  temp.script("stalled-bin/ffmpeg", "exec sleep 60");
  test_support::ScopedEnv path("PATH", (temp.path() / "stalled-bin").string() + ":" + getenv("PATH"));
  constexpr uint32_t kWide = 640, kTall = 360;  // 0.9 MB: a pipe holds at most one
  ok(start(folder, kWide, kTall));
  const pid_t pid = encoder_pid(folder);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(write_frame(folder, grey_frame(kWide, kTall, level_of(i)))->ok()) << i;

  auto cancelled = std::async(std::launch::async, [&] { return cancel(folder); });
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the cancel waited for ffmpeg";
  EXPECT_EQ(ok(cancelled.get()), true);
  EXPECT_TRUE(process_gone(pid)) << "ffmpeg " << pid << " is still there (running or a zombie)";
  EXPECT_EQ(write_frame(folder, grey_frame(kWide, kTall, 0))->error(), "output bake encoder is not running");
}

TEST_F(StreamingEncoderTest, FfmpegFailureAnswersItsWholeLog) {
  const std::string folder = prepare();
  // A folder in the video's place: ffmpeg cannot open its output.
  fs::create_directories(fs::path(folder) / "output.mp4" / "keep");
  ok(start(folder));
  auto finished = finish(folder);
  ASSERT_FALSE(finished->ok());
  EXPECT_EQ(finished->error().rfind("ffmpeg failed: ", 0), 0u);
  EXPECT_NE(finished->error().find("output.mp4"), std::string::npos) << finished->error();
  EXPECT_TRUE(processes.encoders.lock()->empty());
}

}  // namespace
}  // namespace qiro::bake::testing
