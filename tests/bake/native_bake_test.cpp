// The native bake road on llvmpipe with the real ffmpeg: the engine renders
// the decoder tests' index-pattern HAP clip (each frame shows its index as
// eight black or white blocks) and the baked video is decoded again.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "bake_fixture.h"
#include "bake/streaming_encoder.h"
#include "native_engine/engine_commands.h"
#include "native_engine/frame_index.h"
#include "native_engine/native_bake_commands.h"
#include "tests/decoders/test_media.h"
#include "tests/support/scoped_env.h"
#include "tests/engine/full_frame_timeline.h"

namespace qiro::bake::testing {
namespace {

using test_media::kHeight;
using test_media::kWidth;
constexpr double kFps = test_media::kFps;
constexpr int kBakeFrames = 30;
// The cast comes before the division, so the ratio is not cut to a whole number.
constexpr double kAspect = double(kWidth) / kHeight;

// The rect is kAspect wide and 1 high, the proportions of the frame. The blocks must keep their
// source columns, because block_level samples fixed pixel positions.
NativeClip index_clip(const std::string& id, double start, double duration, double source_in, float opacity) {
  NativeClip clip = test_media::clip_of(test_media::Kind::Hap);
  clip.id = id;
  clip.sequenceId = "seq";
  clip.start = start;
  clip.duration = duration;
  clip.sourceIn = source_in;
  clip.opacity = opacity;
  clip.transform = engine_testing::canvas_rect(0, 0, kAspect, 1);
  return clip;
}

// An empty list is a valid input: the tests use it as the editor's timeline, which must never show
// up in the baked video.
NativeTimelineState timeline_with(std::vector<NativeClip> clips) {
  return engine_testing::full_frame_timeline(kWidth, kHeight, std::move(clips));
}

// The first clip fades out over the first half second; the second starts
// there, from source frame 76, and runs one frame past the source's last
// (89): the bake's last frame asks for index 90.
constexpr double kSecondSourceIn = 2.5 + 1.0 / 30;
// Falls by 0.05 a frame: 1.0 at frame 0, 0.5 at frame 10, 0.3 at frame 14. Beyond frame 20 it
// would turn negative, so callers stay at 15 or below.
float first_opacity(int frame) { return 1.0f - frame / 20.0f; }

// Only the first clip's opacity depends on the frame; times and source positions stay the same.
// Frames 0 to 14 fall in the first clip and 15 to 29 in the second.
NativeTimelineState state_of_frame(int frame) {
  return timeline_with({index_clip("first", 0, 0.5, 0, first_opacity(frame)),
                        index_clip("second", 0.5, 0.5, kSecondSourceIn, 1.0f)});
}

// A black block has no field, since it stays at 0 whatever the opacity.
struct Expected {
  int index;
  double white;  // grey level of a white block
};

Expected expected_at(int frame) {
  if (frame < 15) return {frame, 255.0 * first_opacity(frame)};
  // Frame 15 gives 0.5 - 0.5 + 2.5333 s, index 76; frame 28 gives index 89. Frame 29 gives 90,
  // which the next line holds at 89, so the last picture is expected twice.
  const int64_t index = frame_index_at(frame / kFps - 0.5 + kSecondSourceIn, kFps);
  return {static_cast<int>(std::min<int64_t>(index, test_media::kFrames - 1)), 255.0};
}

// The grey frames of the video, kWidth x kHeight each.
std::vector<std::string> decoded_frames(const fs::path& video) {
  // Converting to one byte per pixel makes every frame exactly kWidth * kHeight bytes, with no
  // headers between frames to skip.
  auto run = process::run_capturing(
      {"ffmpeg", "-v", "error", "-i", video.string(), "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  std::vector<std::string> frames;
  // A failed decode gives an empty list, so the caller has to check the count before it indexes.
  if (!run || !run->status.success()) return frames;
  const size_t size = size_t{kWidth} * kHeight;
  // The bound leaves out an incomplete frame at the end of the output.
  for (size_t at = 0; at + size <= run->stdout_bytes.size(); at += size) frames.push_back(run->stdout_bytes.substr(at, size));
  return frames;
}

// The mean of a 16 x 16 square in the middle of a block.
double block_level(const std::string& frame, int block) {
  // Blocks are 32 pixels wide, so block 3 is sampled at x 104 to 119. The 8 pixel margin on each
  // side keeps blurred block edges out of the mean, and 16 x 16 samples explain the division by
  // 256.
  double sum = 0;
  for (uint32_t y = kHeight / 2 - 8; y < kHeight / 2 + 8; ++y) {
    for (uint32_t x = block * 32 + 8; x < uint32_t(block * 32 + 24); ++x) sum += static_cast<unsigned char>(frame[y * kWidth + x]);
  }
  return sum / 256;
}

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so ESRCH
// shows that the child was reaped and not merely killed.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class NativeBakeTest : public BakeTest {
 protected:
  // A native start needs this window; RefusalsAndACancelLeaveNothingBehind closes it to get the
  // refusal.
  NativeBakeTest() { host.add_window({.label = "main"}); }

  // The output id "out" is repeated in start_native and frame, so the three have to change
  // together. One second at kFps makes kBakeFrames frames.
  std::string prepare_native() {
    return ok(call("prepare_output_bake", {{"projectId", "project"}, {"outputId", "out"}, {"sequenceId", "seq"},
                                           {"duration", 1.0}, {"fps", kFps}, {"width", kWidth}, {"height", kHeight}}))
        .at("directory");
  }

  // The width can be replaced so that a test can ask for a size of zero.
  Result<std::string> start_native(const std::string& folder, NativeTimelineState timeline, uint32_t width = kWidth) {
    return start_native_output_bake(host, {folder, "out", width, kHeight, kFps, std::move(timeline)}, state,
                                    processes);
  }

  // An empty timeline argument means that the bake keeps the last state it was given.
  Result<std::monostate> frame(const std::string& folder, int index, std::optional<NativeTimelineState> timeline) {
    return render_native_output_bake_frame(host, folder, "out", kWidth, kHeight, index, index / kFps,
                                           std::move(timeline), state, processes);
  }
};

TEST_F(NativeBakeTest, AFolderThatTakesNoWriteIsRefusedBeforeTheEngineIsMade) {
  const std::string folder = prepare_native();
  NativeTimelineState timeline = state_of_frame(0);
  // Set only after the folder is prepared, so that the limit hits the start's own write check and
  // not the preparation.
  test_support::ScopedFileSizeLimit full(1024);
  auto started = start_native(folder, std::move(timeline));
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "failed to write to output bake folder: File too large (os error 27)");
  EXPECT_FALSE(state.engine->lock()->has_value());
  EXPECT_TRUE(processes.encoders.lock()->empty());
}

// Two timelines compete here: the editor's empty one, updated before every frame, and the bake's.
// A bake that picked up the editor's would lose its clips, and the white blocks would fail the
// level check.
TEST_F(NativeBakeTest, EveryFrameShowsTheRightClipAndOpacityWhileTheEditorSendsItsOwn) {
  const std::string folder = prepare_native();
  auto started = start_native(folder, state_of_frame(0));
  ASSERT_TRUE(started.ok()) << started.error();
  for (int i = 0; i < kBakeFrames; ++i) {
    SCOPED_TRACE(i);
    // The editor's own timeline arrives between frames; after frame 15 the
    // bake goes on from its last state of its own.
    NativeTimelineState editor = timeline_with({});
    editor.syncRevision = i + 1;
    ASSERT_TRUE(update_native_timeline(state, editor).ok());
    // Frame 15 is the last one with a state of its own. The second clip is already showing there
    // and its opacity is constant, so that state also serves frames 16 to 29.
    auto rendered = frame(folder, i, i <= 15 ? std::optional(state_of_frame(i)) : std::nullopt);
    ASSERT_TRUE(rendered.ok()) << rendered.error();
  }
  auto finished = finish_output_bake_encoding(host, folder, processes);
  ASSERT_TRUE(finished.ok()) << finished.error();

  const auto frames = decoded_frames(*finished);
  // Has to stop the test on a mismatch, because the loop below indexes up to kBakeFrames.
  ASSERT_EQ(frames.size(), size_t{kBakeFrames});
  for (int i = 0; i < kBakeFrames; ++i) {
    const Expected expected = expected_at(i);
    for (int block = 0; block < 8; ++block) {
      // Block 0 holds the highest bit. Index 76 is 01001100 in binary, so blocks 1, 4 and 5 are
      // white.
      const bool white = (expected.index >> (7 - block)) & 1;
      // The tolerance leaves room for lossy encoding. The dimmest white, at frame 14, is 76.5, so
      // black and white cannot be confused.
      EXPECT_NEAR(block_level(frames[i], block), white ? expected.white : 0.0, 14.0)
          << "frame " << i << " (index " << expected.index << ") block " << block;
    }
  }
}

TEST_F(NativeBakeTest, RefusalsAndACancelLeaveNothingBehind) {
  // Before any engine exists.
  EXPECT_EQ(frame("anything", 0, std::nullopt).error(), "native renderer is not initialized");
  const std::string folder = prepare_native();
  // A refused start leaves no engine behind, also one it had made itself.
  EXPECT_EQ(start_native(folder, state_of_frame(0), 0).error(), "output bake size must be greater than zero");
  EXPECT_FALSE(state.engine->lock()->has_value());
  {
    // PATH holds only the temp folder, so ffmpeg is not found. The inner scope brings the old PATH
    // back before the start below that has to succeed.
    test_support::ScopedEnv no_ffmpeg("PATH", temp.path().string());
    EXPECT_EQ(start_native(folder, state_of_frame(0)).error(),
              "failed to run ffmpeg: No such file or directory (os error 2)");
  }
  EXPECT_FALSE(state.engine->lock()->has_value());

  ASSERT_TRUE(start_native(folder, state_of_frame(0)).ok());
  NativeTimelineState live = timeline_with({});
  // A recognisable revision: if the refused second start replaced the live timeline, the 7 would
  // be gone.
  live.syncRevision = 7;
  ASSERT_TRUE(update_native_timeline(state, live).ok());
  EXPECT_EQ(start_native(folder, state_of_frame(0)).error(), "output bake encoder is already running for this directory");
  EXPECT_EQ((*state.engine->lock())->live.timeline.syncRevision, 7u) << "the refused start left the live timeline";

  EXPECT_EQ(frame(folder, -1, std::nullopt).error(), "invalid native bake frame token");
  // The sizes are bytes at four per pixel: twice the width doubles 65536 to 131072.
  EXPECT_EQ(render_native_output_bake_frame(host, folder, "out", kWidth * 2, kHeight, 0, 0.0, std::nullopt, state,
                                            processes)
                .error(),
            "native output bake frame size mismatch: expected 65536, got 131072");
  // Frames still render after the refusals above, so neither a bad token nor a wrong size ends the
  // running bake.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame(folder, i, state_of_frame(i)).ok());

  // Read before the cancel, which takes the entry out of the map. Just one encoder runs here, so
  // begin() is the right one.
  const pid_t pid = processes.encoders.lock()->begin()->second->child->lock()->pid();
  EXPECT_EQ(ok(call("cancel_native_output_bake", {{"directory", folder}})), true);
  EXPECT_TRUE(process_gone(pid)) << "ffmpeg " << pid << " is still there";
  EXPECT_FALSE(fs::exists(fs::path(folder) / "output.mp4"));
  EXPECT_EQ(frame(folder, 3, std::nullopt).error(), "output bake encoder is not running");

  // Without the main window there is no bake renderer.
  ASSERT_TRUE(host.fake_window("main")->close().ok());
  // Comes last because every successful step above needs the window.
  EXPECT_EQ(start_native(folder, state_of_frame(0)).error(), "native bake requires the main application window");
}

}  // namespace
}  // namespace qiro::bake::testing
