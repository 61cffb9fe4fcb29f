// The rules both decoders share, checked without media.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "native_engine/cli_decoder/cli_command_line.h"
#include "native_engine/decoded_frame/decoded_frame.h"
#include "native_engine/decoder_request_state.h"
#include "native_engine/frame_index.h"
#include "native_engine/frame_ring.h"
#include "native_engine/native_engine.h"

namespace {

using namespace qiro;

TEST(DecodedFrameLayout, ByteSizes) {
  // One luma byte and one byte in each chroma plane, since half of an odd side rounds up.
  EXPECT_EQ(frame_byte_size_of(1, 1, false), 3u);
  // 9 luma, two chroma planes of 2 x 2 and 9 alpha: 9 + 8 + 9 = 26.
  EXPECT_EQ(frame_byte_size_of(3, 3, true), 26u);
  EXPECT_EQ(frame_byte_size_of(256, 64, false), 256u * 64 + 2 * 128 * 32);
  EXPECT_EQ(frame_byte_size_of(0, 0, true), 0u);
}

TEST(FrameBytesPool, BuffersComeBackOnceUnheldAndOutliveThePool) {
  // Buffers of 64 bytes, of which the pool keeps at most one spare.
  auto pool = qiro::FrameBytesPool::create(64, 1);
  auto first = pool->take();
  ASSERT_EQ(first->size(), 64u);
  const uint8_t* first_data = first->data();
  qiro::DecodedFrame shared = first;  // as the ring and the tick hold it
  first.reset();
  auto second = pool->take();
  EXPECT_NE(second->data(), first_data);  // still held: a buffer of its own
  shared.reset();
  auto third = pool->take();
  EXPECT_EQ(third->data(), first_data);  // came back
  // This buffer fills the pool's only spare place, so the next one to come back finds no room.
  second.reset();
  third.reset();  // one more than the pool keeps: freed
  auto kept = pool->take();
  // The pool goes while a buffer is still out; writing its last byte and releasing it must both
  // work without the pool.
  pool.reset();
  kept->data()[63] = 1;  // a frame outlives its pool
  kept.reset();
}

TEST(FrameIndex, RoundsHalfAwayAndSaturates) {
  EXPECT_EQ(frame_index_at(0.5, 1.0), 1);
  EXPECT_EQ(frame_index_at(-0.5, 1.0), -1);
  // NaN and values beyond int64_t have no defined integer conversion, so they need results of
  // their own: 0 for NaN, the nearest limit for the others.
  EXPECT_EQ(frame_index_at(std::nan(""), 30.0), 0);
  EXPECT_EQ(frame_index_at(1e30, 30.0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(frame_index_at(-1e30, 30.0), std::numeric_limits<int64_t>::min());
  // The two decoders replace a frame rate of 0 differently, 1 here and 30 for the command-line
  // one; a valid rate passes through.
  EXPECT_EQ(libav_frame_rate(0.0), 1.0);
  EXPECT_EQ(cli_frame_rate(0.0), 30.0);
  EXPECT_EQ(cli_frame_rate(25.0), 25.0);
}

TEST(FrameWindow, CapacityAndWindowTable) {
  struct Case {
    const char* name;
    FrameWindowRequest request;
    int64_t start, end;
    uint64_t capacity;
  };
  // With frames of 1000 bytes a budget reads as a frame count: 10000 is ten frames.
  const uint64_t frame = 1000;
  auto request = [&](uint64_t budget, int64_t index, double t, double end, bool playing, int64_t anchor,
                     std::optional<int64_t> shown = std::nullopt, uint64_t active = 1) {
    FrameWindowRequest r;
    r.frame_bytes = frame;
    r.active_clip_count = active;
    r.budget_bytes = budget;
    r.index = index;
    r.t = t;
    r.end = end;
    r.fps = 30.0;
    r.playing = playing;
    r.anchor = anchor;
    r.last_shown_index = shown;
    return r;
  };
  // The window ends at the horizon, at 30 frames a second: an end of 1.5 s is frame 45. Paused, it
  // starts one frame back, so 29 to 45 holds 17. Playing moves the start to six back and the end
  // three on, 24 to 48, or 25 frames. A lower anchor or shown frame pulls the start down: index 13
  // would start at 7, but anchor 3 makes it 3. Four clips share 10000 bytes as 2500 each, room for
  // 2 frames.
  const Case cases[] = {
      {"paused, one frame behind", request(1 << 30, 30, 1.0, 1.0, false, 30), 29, 30, 2},
      {"paused with a horizon", request(1 << 30, 30, 1.0, 1.5, false, 30), 29, 45, 17},
      {"playing adds three ahead, six behind", request(1 << 30, 30, 1.0, 1.5, true, 30), 24, 48, 25},
      {"playing far past the anchor keeps it", request(1 << 30, 13, 13 / 30.0, 13 / 30.0, true, 3), 3, 16, 14},
      {"keeps the shown frame below the anchor", request(1 << 30, 13, 13 / 30.0, 13 / 30.0, true, 5, 2), 2, 16, 15},
      {"budget 0 holds one frame", request(0, 30, 1.0, 1.5, false, 30), 29, 45, 1},
      {"budget below one frame holds one", request(999, 30, 1.0, 1.5, false, 30), 29, 45, 1},
      {"budget split over active clips", request(10000, 30, 1.0, 2.0, false, 30, std::nullopt, 4), 29, 60, 2},
      {"NaN end counts as no horizon", request(1 << 30, 30, 1.0, std::nan(""), false, 30), 29, 30, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameWindow w = compute_frame_window(c.request);
    // A small budget lowers the capacity alone; start and end still describe the full window.
    EXPECT_EQ(w.start, c.start);
    EXPECT_EQ(w.end, c.end);
    EXPECT_EQ(w.capacity, c.capacity);
  }
  // 8 GiB behaves as 2 GiB.
  FrameWindowRequest huge = request(8ULL << 30, 0, 0.0, 1e9, false, 0);
  // At 1 MiB a frame, 2 GiB holds 2048. The horizon of 1e9 s asks for far more, so the budget is
  // what limits the capacity.
  huge.frame_bytes = 1ULL << 20;
  EXPECT_EQ(compute_frame_window(huge).capacity, 2048u);
}

TEST(FrameRing, InsertReplaceTrimAndLookups) {
  FrameRing ring;
  ring.capacity = 3;
  // One byte is enough, as the checks look at indices and not at pictures.
  auto frame = [] { return DecodedFrame(FrameBytes::zeroed(1)); };
  for (int64_t index : {1, 2, 3}) insert_ring_frame(ring, frame(), index, index / 30.0);
  EXPECT_EQ(insert_ring_frame(ring, frame(), 2, 0.0), 3u);  // replaced and moved to the back
  EXPECT_EQ(ring_indices(ring), (std::vector<int64_t>{1, 3, 2}));
  // The ring is full, so the frame at the front, 1, is dropped. Replacing 2 had moved it behind 3,
  // which is why 3 is now the oldest.
  EXPECT_EQ(insert_ring_frame(ring, frame(), 7, 0.0), 3u);
  EXPECT_EQ(ring_indices(ring), (std::vector<int64_t>{3, 2, 7}));
  // The ring is in insertion order, so the search has to compare indices: of 3, 2 and 7, the
  // highest not above 6 is 3.
  EXPECT_EQ(find_ring_at_or_below(ring, 6)->index, 3);
  // Frame 1 has been dropped and the lowest left is 2, so nothing qualifies.
  EXPECT_EQ(find_ring_at_or_below(ring, 1), nullptr);
  EXPECT_EQ(find_ring_exact(ring, 7)->index, 7);
  // The lower bound belongs to the window: 3 stays, 2 and 7 go.
  retain_ring_window(ring, 3, 6);
  EXPECT_EQ(ring_indices(ring), (std::vector<int64_t>{3}));
}

TEST(ReadyFrameIndices, SortedRuns) {
  using Runs = std::vector<std::pair<int64_t, int64_t>>;
  // Each run is a first and last index, both included. Sorted, the input is 3, 4, 5, 9, 9: one run
  // of three and a single frame whose duplicate disappears.
  EXPECT_EQ(sort_dedup_frame_indices({5, 3, 4, 9, 9}), (Runs{{3, 5}, {9, 9}}));
  EXPECT_EQ(sort_dedup_frame_indices({}), Runs{});
  EXPECT_EQ(sort_dedup_frame_indices({-1, 0, 2}), (Runs{{-1, 0}, {2, 2}}));
}

TEST(RequestState, GenerationAndPublishRule) {
  DecoderRequestState s;
  // The generation is advanced first because the publish rule needs the previous state that this
  // call returns.
  auto request = [&](int64_t index, bool playing) {
    const auto previous = advance_playback_generation(s, playing);
    return should_publish_request(s, index, playing, previous);
  };
  EXPECT_TRUE(request(10, true));
  EXPECT_EQ(s.playback_generation, 0u);  // the very first playing request raises nothing
  // Nothing has changed since the last request, so there is nothing to publish.
  EXPECT_FALSE(request(10, true));
  EXPECT_TRUE(request(10, false) == false);  // paused at the same index
  EXPECT_TRUE(request(11, false));
  EXPECT_FALSE(request(11, false));
  // Frame 11 was already requested while paused. Only the resume makes this request new, and it
  // raises the generation.
  EXPECT_TRUE(request(11, true));  // resumed at the same index publishes
  EXPECT_EQ(s.playback_generation, 1u);
}

TEST(RequestState, HoldRuleNeverStepsBackWhileMovingForward) {
  DecoderRequestState s;
  auto frame = [] { return DecodedFrame(FrameBytes::zeroed(1)); };
  // The arguments are the index found, its picture, its time and, last, the index asked for.
  auto first = apply_hold_rule(s, 5, frame(), 0.0, 5);
  EXPECT_TRUE(first.changed);
  // The request moved on from 5 to 6 while the best frame found is older than the one shown.
  // Showing 4 would step backwards, so 5 stays.
  auto back = apply_hold_rule(s, 4, frame(), 0.0, 6);  // found 4 below the shown 5 while asking 6
  EXPECT_TRUE(back.held);
  EXPECT_EQ(back.index, 5);
  EXPECT_FALSE(back.changed);
  // The request fell from 6 to 3, so an earlier frame is what was asked for and the hold does not
  // apply.
  auto scrub_back = apply_hold_rule(s, 3, frame(), 0.0, 3);  // the request itself went back
  EXPECT_FALSE(scrub_back.held);
  EXPECT_EQ(scrub_back.index, 3);
}

TEST(WaitForExactFrame, WaitsWhileTheDecoderMovesAndEndsWithWhatStoppedIt) {
  using std::chrono::milliseconds;
  // Makes a frame source that answers a request for frame 12 with a fallback showing the given
  // index, or nothing.
  auto showing = [](std::optional<int64_t> shown) {
    return [shown]() -> Result<FrameChoice> {
      FrameChoice c;
      c.displayedFrameIndex = shown;
      c.requestedFrameIndex = 12;
      c.fallback = true;
      return c;
    };
  };
  // Three kinds of progress: a counter that rises at each call, one that stands still, and one
  // that stands still with a reason why no more frames can come and, if given, the last frame of
  // the stream.
  auto moving = [steps = uint64_t{0}]() mutable { return DecoderProgress{++steps, std::nullopt, std::nullopt}; };
  auto still = [] { return DecoderProgress{7, std::nullopt, std::nullopt}; };
  auto stopped = [](std::optional<int64_t> last_at_end) {
    return [last_at_end] { return DecoderProgress{7, "the video ended after frame 11", last_at_end}; };
  };

  // A slow decoder: the frame comes on the 60th look, past five stall limits
  // of steady progress (each look waits 2 ms).
  int looks = 0;
  // 60 looks at 2 ms take about 120 ms against a limit of 20 ms. The wait survives because the
  // limit runs from the last progress, not from the start.
  auto slow = wait_for_exact_frame_by_polling(
      [&]() -> Result<FrameChoice> {
        auto choice = showing(11)();
        if (++looks >= 60) {
          choice->displayedFrameIndex = 12;
          choice->fallback = false;
        }
        return choice;
      },
      moving, milliseconds(20));
  ASSERT_TRUE(slow.ok()) << slow.error();
  EXPECT_EQ(slow->displayedFrameIndex, 12);

  // A decoder that shows nothing new and does nothing: after the stall limit.
  EXPECT_EQ(wait_for_exact_frame_by_polling(showing(std::nullopt), still, milliseconds(20)).error(),
            "native bake frame 12 is not ready (displayed None): the decoder made no progress for 20 ms");
  // One that can bring nothing more: at the first look, with its reason.
  int asked = 0;
  // The stream's last frame is 11 but 10 is shown, so the shown frame cannot stand in for the end
  // and the wait fails.
  EXPECT_EQ(wait_for_exact_frame_by_polling(showing(10), [&] { return ++asked, stopped(11)(); }).error(),
            "native bake frame 12 is not ready (displayed Some(10)): the video ended after frame 11");
  // A reason to stop ends the wait without a second look.
  EXPECT_EQ(asked, 1);
  // An error from the frame source itself ends the wait and is passed on unchanged, even though
  // the decoder still reports progress.
  EXPECT_EQ(wait_for_exact_frame_by_polling([]() -> Result<FrameChoice> { return make_error("boom"); }, moving).error(),
            "boom");

  // Past the end of a finished stream: its last frame is the exact one.
  auto last = wait_for_exact_frame_by_polling(showing(11), stopped(11));
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(last->displayedFrameIndex, 11);
  // Frame 12 was asked for and 11 is shown as a fallback. As 11 is also the stream's last frame,
  // the choice is turned into an exact one.
  EXPECT_TRUE(last->exact);
  EXPECT_FALSE(last->fallback);
}

TEST(DecoderKey, Formatting) {
  NativeClip clip;
  clip.path = "/media/a.mov";
  clip.width = 1920;
  clip.height = 1080;
  clip.fps = 29.97;
  clip.alphaMode = NativeAlphaMode::Premultiplied;
  // The key holds sourceIn minus start in microseconds: 3.5 - 2.0 s gives 1500000.
  clip.start = 2.0;
  clip.sourceIn = 3.5;
  EXPECT_EQ(format_decoder_key(clip), "path:5987c3fc29ab8978|1920x1080|fps:29.970000|alpha:Premultiplied|offset_us:1500000");
  // Golden values: SipHash-1-3 with zero keys over the text's bytes and one 0xFF byte.
  EXPECT_EQ(decoder_path_hash(""), 0x30406ea523c53defULL);
  // A path with Korean letters in UTF-8, hashed as its bytes stand.
  EXPECT_EQ(decoder_path_hash("C:\\media\\\xED\x81\xB4\xEB\xA6\xBD.mp4"), 0xa3f06b3f4cda3cfdULL);

  // With start at 0 the offset is sourceIn itself.
  auto key_with = [&](double fps, double offset_seconds) {
    NativeClip c = clip;
    c.fps = fps;
    c.start = 0.0;
    c.sourceIn = offset_seconds;
    return format_decoder_key(c);
  };
  EXPECT_NE(key_with(30, 0).find("|fps:30.000000|"), std::string::npos);
  EXPECT_NE(key_with(23.976023976, 0).find("|fps:23.976024|"), std::string::npos);
  // Offsets are rounded to whole microseconds: 1.2 and 1.4 both become 1 and share a key, while
  // 1.6 becomes 2.
  EXPECT_EQ(key_with(30, 1.2e-6), key_with(30, 1.4e-6));
  EXPECT_NE(key_with(30, 1.2e-6), key_with(30, 1.6e-6));
  EXPECT_NE(key_with(30, 1.6e-6).find("|offset_us:2"), std::string::npos);
  // NaN becomes offset 0, and a value too large for int64_t stops at its limit, so the key stays
  // well formed.
  EXPECT_NE(key_with(30, std::nan("")).find("|offset_us:0"), std::string::npos);
  EXPECT_NE(key_with(30, -1e300).find("|offset_us:-9223372036854775808"), std::string::npos);
}

TEST(CliCommandLine, ArgumentsInOrder) {
  CliCommand command;
  // The verbatim prefix in front of the drive letter must be gone from the -i argument.
  command.path = "\\\\?\\C:\\media\\clip.mov";
  command.width = 256;
  command.height = 64;
  // BT.601 input makes the filter convert through RGB to BT.709, keeping limited range.
  command.colour = qiro::ColourDescription{false, qiro::YuvMatrix::Bt601, false, "smpte170m", "smpte170m"};
  const std::vector<std::string> expected = {
      "-y", "-ss", "12.3457", "-noautorotate", "-i", "C:\\media\\clip.mov", "-an", "-vf",
      "scale=256:64:in_color_matrix=bt601:in_range=tv,format=gbrp,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
      "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "256x64", "-"};
  // The seek time is written with four decimals, so 12.345678 becomes 12.3457. It stands before
  // -i, which makes ffmpeg seek in the input.
  EXPECT_EQ(cli_decoder_arguments(command, 12.345678), expected);

  command.has_alpha = true;
  command.force_libvpx_vp9 = true;
  // However large the divisor, one thread is left, hence "-threads 1" below.
  command.thread_divisor = 1000;
  const auto alpha = cli_decoder_arguments(command, 0.0);
  const std::vector<std::string> head = {"-y", "-threads", "1", "-ss", "0.0000", "-c:v", "libvpx-vp9", "-noautorotate"};
  EXPECT_EQ(std::vector<std::string>(alpha.begin(), alpha.begin() + head.size()), head);
  // The pixel format is followed by -s, the size and the output, which puts it fourth from the
  // end.
  EXPECT_EQ(alpha[alpha.size() - 4], "yuva420p");
  // Only the range from 1 to 4 is checked, not an exact count.
  EXPECT_GE(decoder_thread_count(1), 1u);
  EXPECT_LE(decoder_thread_count(1), 4u);
  EXPECT_EQ(strip_verbatim_prefix("/plain/path"), "/plain/path");
}

}  // namespace
