/*
 * Drives the engine's render tick on invented times, with scripted decoders and a recording
 * compositor, so no test sleeps or decodes. A test applies a timeline, ticks at chosen seconds,
 * and then reads the playhead, the drawn frames, the decoders made and dropped, and the
 * diagnostics. Applying a timeline moves nothing by itself; the following tick advances the clock,
 * chooses decoders and draws. The last test covers the pacing of the loop that spaces such ticks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "native_engine/render_loop.h"
#include "native_engine/render_tick.h"
#include "tests/compositor/stub_window.h"
#include "tests/engine/engine_fixture.h"

namespace qiro::engine_testing {
namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit characters, with missing bytes read
// as zero and marked by "=". The single byte 0x4D gives "TQ==".
std::string base64_of(const std::vector<uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// A 4 x 2 text plane with alpha: 8 + 2 + 2 + 8 bytes.
NativeClip text_clip(const std::string& id, uint8_t shade, size_t bytes = 20) {
  NativeClip clip = video_clip(id, "", 0, 10);
  clip.isVideo = false;
  clip.width = 4;
  clip.height = 2;
  clip.fps = 0;
  clip.alphaMode = NativeAlphaMode::Straight;
  // A byte count other than 20 makes a plane that does not match the 4 x 2 size, while the base64
  // itself stays valid.
  clip.staticFrameBase64 = base64_of(std::vector<uint8_t>(bytes, shade));
  return clip;
}

NativeClip particle_clip(const std::string& id) {
  NativeClip clip = video_clip(id, "", 0, 10, 0, NativeAlphaMode::Straight);
  clip.isVideo = false;
  NativeParticle particle;
  particle.sourceWidth = 8;
  particle.sourceHeight = 4;
  particle.emitterType = "point";
  particle.emitterX = 4;
  particle.emitterY = 2;
  particle.emitterRate = 10;
  particle.lifetime = 1;
  particle.size = 2;
  particle.alphaPower = 1;
  // The particle's source is 8 x 4, so its rendered frame has a different byte size from that of
  // text_clip and the two cannot be mistaken for each other.
  particle.colorStart = particle.colorEnd = "#ffffff";
  clip.particle = particle;
  return clip;
}

// Holds one engine whose times are all seconds after t0. The record shows what the engine asked of
// its services, and scripts let a test decide what a decoder answers.
class TickTest : public ::testing::Test {
 protected:
  void SetUp() override { add_renderer("projection-output-0-0-1920x1080"); }

  EngineClock::time_point at(double seconds) const {
    return t0 + std::chrono::duration_cast<EngineClock::duration>(std::chrono::duration<double>(seconds));
  }
  void apply(NativeTimelineState state, double seconds = 0) { apply_native_timeline(engine, std::move(state), at(seconds)); }
  void tick(double seconds, const WindowSizes& sizes = {}) {
    auto ticked = native_render_tick(engine, sizes, at(seconds));
    // ASSERT leaves this helper alone, so the calling test continues after a failed tick with the
    // failure recorded.
    ASSERT_TRUE(ticked.ok()) << ticked.error();
  }
  void add_renderer(const std::string& label) {
    auto renderer = std::make_unique<compositor::NativeRenderer>();
    renderer->window = std::make_shared<compositor::testing::StubWindow>(label, engine.renderers.size() + 1,
                                                                        webview::PhysicalSize{1920, 1080});
    // The surface size is what a tick draws at when it is given no usable window size for this
    // label.
    renderer->surface_configuration.width = 1920;
    renderer->surface_configuration.height = 1080;
    engine.renderers[label] = std::move(renderer);
  }
  // Returns a copy taken under the lock, so it stays as it was while later ticks update the
  // original.
  NativeDiagnosticsSnapshot diagnostics_now() { return *diagnostics->lock(); }
  DrawnFrame last_drawn() {
    auto drawn = record->frames_drawn();
    // Before the first draw this gives an empty frame, so a test reading its clips finds none
    // instead of reading past an empty list.
    return drawn.empty() ? DrawnFrame{} : drawn.back();
  }
  // Scripts are found by decoder key, so a test can set one up before the tick that makes the
  // decoder, and clips with equal keys share one.
  std::shared_ptr<DecoderScript> script_of(const NativeClip& clip) { return record->script(format_decoder_key(clip)); }

  const EngineClock::time_point t0 = EngineClock::now();
  std::shared_ptr<ServicesRecord> record = std::make_shared<ServicesRecord>();
  DiagnosticsHandle diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  // Must stay below t0, record and diagnostics, because members are initialised in order and the
  // engine is built from all three. Its decoder budget is 1 GiB.
  NativeEngine engine = make_recording_engine(record, diagnostics, 1ULL << 30, t0);
};

TEST_F(TickTest, TextFramesAreChangedOnlyWhenTheirBytesChange) {
  struct Step {
    std::vector<NativeClip> clips;
    bool has_frame;
    bool changed;
    const char* what;
  };
  // The steps run on one engine and depend on their order. The last one repeats the bytes of the
  // third, yet counts as new because two steps without a frame lie between them.
  const Step steps[] = {
      {{text_clip("text", 10)}, true, true, "a first frame is new"},
      {{text_clip("text", 10)}, true, false, "the same bytes again are not"},
      {{text_clip("text", 99)}, true, true, "an edit while the clip is active is"},
      {{text_clip("text", 99, 19)}, false, false, "a plane of the wrong size is left out"},
      {{[] {
         NativeClip clip = text_clip("text", 1);
         clip.staticFrameBase64 = "not base64!";
         return clip;
       }()},
       false, false, "so is one that does not decode"},
      {{text_clip("text", 99)}, true, true, "back after a gap, it is new again"},
  };
  double now = 0;
  DecodedFrame previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The timeline is applied at the time of the previous tick, and the tick then follows 16 ms
    // later.
    apply(timeline_of(step.clips, 1.0), now);
    tick(now += 0.016);
    const auto frames = last_drawn().frames;
    ASSERT_EQ(frames.count("text"), step.has_frame ? 1u : 0u);
    if (!step.has_frame) continue;
    EXPECT_EQ(frames.at("text").second, step.changed);
    if (!step.changed) EXPECT_EQ(frames.at("text").first, previous) << "the unchanged picture keeps its frame";
    previous = frames.at("text").first;
    // A second tick without a new timeline must clear the changed flag, or an unchanged text would
    // be handed on as new each time.
    tick(now += 0.016);
    EXPECT_FALSE(last_drawn().frames.at("text").second) << "handed on once, then unchanged";
  }
  EXPECT_TRUE(record->made_decoders.empty()) << "text clips never get a decoder";
}

TEST_F(TickTest, ParticleClipsAreDrawnEveryTickEvenWithAStaticFrame) {
  NativeClip clip = particle_clip("sparks");
  // The clip now has two possible pictures. The static one holds 20 bytes and a particle frame of
  // 8 x 4 holds 32 + 8 + 8 + 32 = 80, so the size below tells which was drawn.
  clip.staticFrameBase64 = text_clip("x", 1).staticFrameBase64;
  apply(timeline_of({clip}, 0.5));
  tick(0.016);
  tick(0.032);
  const auto frames = last_drawn().frames;
  ASSERT_TRUE(frames.count("sparks"));
  // Particles move with time, so the second tick is marked as changed too, even though this
  // timeline is paused.
  EXPECT_TRUE(frames.at("sparks").second);
  EXPECT_EQ(frames.at("sparks").first->size(), frame_byte_size_of(8, 4, true));
  EXPECT_EQ(diagnostics_now().frameSelectionCount, 2u);
  EXPECT_TRUE(record->made_decoders.empty());
}

TEST_F(TickTest, ClockHoldsForWarmingDecodersThenRuns) {
  NativeClip clip = video_clip("v", "/media/a.mov", 0, 100);
  NativeTimelineState state = timeline_of({clip}, 2.0, false);

  // The paused timeline gets the decoder made and sends it a request, so the later part starts
  // with a known script.
  apply(state, 0);
  tick(0.5);
  EXPECT_EQ(engine.live.timeline.currentTime, 2.0) << "paused: never advances";
  ASSERT_FALSE(script_of(clip)->requests.empty());
  const auto paused_request = script_of(clip)->requests.back();
  EXPECT_FALSE(paused_request.playing);
  EXPECT_NEAR(paused_request.end - paused_request.t, 2.0 / 30, 1e-12) << "two frame durations around the playhead";

  // Playing, with a decoder that has not reached the playhead's frame.
  auto script = script_of(clip);
  // The script now reports a fixed progress and no longer pretends to have decoded what was
  // requested. The playhead at 2.0 s is frame 60 at 30 fps, far beyond 10.
  script->diagnostics_follow_requests = false;
  script->diagnostics.latestDecodedFrameIndex = 10;  // wants 60 - 1
  state.isPlaying = true;
  apply(state, 1.0);
  // All three lie less than 0.4 s after playback was applied at 1.0, within the time the clock may
  // be held.
  for (double now : {1.1, 1.2, 1.35}) {
    tick(now);
    EXPECT_EQ(engine.live.timeline.currentTime, 2.0) << "held at " << now;
  }
  tick(1.45);  // 0.45 s of hold: the clock gives way and meets the editor's
  EXPECT_NEAR(engine.live.timeline.currentTime, 2.45, 1e-9);
  for (double now : {1.5, 1.6}) {
    tick(now);
    // Playback began at 2.0 when the test's time was 1.0, so the playhead is the tick's time plus
    // 1.0. The decoder still reports frame 10, but the hold is spent once per start.
    EXPECT_NEAR(engine.live.timeline.currentTime, 1.0 + now, 1e-9) << "a decoder still behind never holds it again";
  }
  const auto playing_request = script->requests.back();
  EXPECT_TRUE(playing_request.playing);
  // While playing the request reaches 16 frames ahead, about 0.53 s, against two frames when
  // paused.
  EXPECT_NEAR(playing_request.end - playing_request.t, 16.0 / 30, 1e-9);
}

// A show goes on past a clip that will give no frame: a decoder that died
// after opening, a clip without a file, one over the budget. The clip is
// named and the clock keeps its rate; the clip beside it plays on.
TEST_F(TickTest, ADeadOrMissingDecoderNeverHoldsTheClock) {
  const NativeClip good = video_clip("good", "/media/good.mov", 0, 100);
  struct Case {
    const char* what;
    NativeClip dead;
    const char* kind;
    const char* detail;
  } cases[] = {
      {"a decoder that died", video_clip("dead", "/media/dead.mov", 0, 100), "sourceRefused",
       "failed to run ffmpeg: No such file or directory"},
      {"no file", video_clip("dead", "", 0, 100), "sourceRefused", "the clip names no file"},
      {"over the budget", video_clip("dead", "/media/big.mov", 0, 100), "overBudget",
       "no decoder is left within the decoder cache budget"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record and engine for each case keep decoders, notices and budget from carrying
    // over. The renderer belongs to the replaced engine, so it has to be added again.
    record = std::make_shared<ServicesRecord>();
    engine = make_recording_engine(record, diagnostics, 1ULL << 30, t0);
    add_renderer("projection-output-0-0-1920x1080");
    // The budget equals one 8 x 4 frame without alpha, which the good clip takes up, so nothing is
    // left for the second clip.
    if (std::string(c.kind) == "overBudget") engine.cache_budget = frame_byte_size_of(8, 4, false);
    auto dead = script_of(c.dead);
    dead->diagnostics_follow_requests = false;  // never warms up
    // In the budget case no decoder is made for this clip. The text then serves just as the detail
    // expected in the notice.
    dead->failure = c.detail;
    apply(timeline_of({good}, 1.0), 0);
    tick(0);  // the good clip's decoder comes first
    apply(timeline_of({good, c.dead}, 1.0, true), 0);
    for (int frame = 1; frame <= 120; ++frame) tick(frame / 60.0);
    // Two seconds of ticks: the playhead moved two seconds (less a tick or two of start).
    EXPECT_GT(engine.live.timeline.currentTime, 1.0 + 115 / 60.0) << "the clock ran at its rate";
    EXPECT_LE(engine.live.timeline.currentTime, 1.0 + 2.0);
    const auto notices = diagnostics_now().clipNotices;
    // One notice after 120 ticks: the failed clip is not named again each tick, and the good clip
    // is not named at all.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].clipId, "dead");
    EXPECT_EQ(notices[0].kind, c.kind);
    EXPECT_EQ(notices[0].detail, c.detail);
    const auto frames = last_drawn().frames;
    EXPECT_TRUE(frames.contains("good"));
    EXPECT_FALSE(frames.contains("dead")) << "left out of the picture";
  }
}

TEST_F(TickTest, PlaybackRatesThatMakeNoSensePlayAtOne) {
  for (double rate : {0.0, -2.0, std::nan(""), 0.5, 2.0}) {
    SCOPED_TRACE(rate);
    // There are no clips, so no warming decoder can hold the clock and the rate alone decides the
    // result.
    NativeTimelineState state = timeline_of({}, 10.0, true);
    state.playbackRate = rate;
    apply(state, 0);
    // The first tick sets the base from which the second measures its interval. One second then
    // gives 10.5 at rate 0.5, 12 at rate 2, and 11 for 0, -2 and NaN.
    tick(0.0);
    tick(1.0);
    const double expected = std::isfinite(rate) && rate > 0 ? rate : 1.0;
    EXPECT_NEAR(engine.live.timeline.currentTime, 10.0 + expected, 1e-9);
  }
}

TEST_F(TickTest, ClipsOfOneSourceShareADecoderAndDecodersGoWithTheirLastClip) {
  const NativeClip a = video_clip("a", "/media/a.mov", 0, 10);
  NativeClip twin = video_clip("twin", "/media/a.mov", 0, 10);
  NativeClip shifted = video_clip("shifted", "/media/a.mov", 0, 10);
  // A decoder's key includes the offset between timeline and source in whole microseconds, and 1.6
  // rounds to 2. Even this small shift keeps the clip from sharing.
  shifted.sourceIn = 0.0000016;  // 2 us: another offset, another decoder
  const NativeClip later = video_clip("later", "/media/b.mov", 20, 5);
  const NativeClip no_file = video_clip("nofile", "", 0, 10);

  apply(timeline_of({a, twin, shifted, later, no_file}, 1.0));
  tick(0.016);
  EXPECT_EQ(record->made_decoders.size(), 2u) << "a+twin, shifted; later is not active; no file, no decoder";
  auto frames = last_drawn().frames;
  ASSERT_TRUE(frames.count("a") && frames.count("twin"));
  EXPECT_EQ(frames.at("a").first, frames.at("twin").first) << "one decoder, one frame";
  EXPECT_EQ(engine.live.decoders.size(), 2u);

  // The twin is removed as well, but its decoder stays because the first clip still uses it.
  apply(timeline_of({a, later}, 1.0));
  tick(0.032);
  EXPECT_EQ(engine.live.decoders.size(), 1u) << "the shifted clip's decoder went with it";
  EXPECT_TRUE(script_of(shifted)->dropped);

  // The first clip ended at 10 s, so the playhead is one second past it, and the next clip is
  // still nine seconds away.
  apply(timeline_of({a, later}, 11.0));
  tick(0.048);
  EXPECT_EQ(engine.live.decoders.size(), 1u) << "just past its clip, a decoder stays for a moment";
  EXPECT_FALSE(script_of(a)->dropped);

  // The playhead is now inside the last clip, 12 s after the first one ended. The one decoder
  // counted below therefore belongs to the last clip, while the first clip's is dropped.
  apply(timeline_of({a, later}, 22.0));
  tick(0.064);
  EXPECT_EQ(engine.live.decoders.size(), 1u) << "far from its clips, a decoder goes";
  EXPECT_TRUE(script_of(a)->dropped);
}

// Thousands of clips of different sources: only those near the playhead
// hold a decoder (and its threads), whatever the length of the timeline.
TEST_F(TickTest, ATimelineOfThousandsOfClipsHoldsOnlyTheDecodersNearThePlayhead) {
  std::vector<NativeClip> clips;
  for (int i = 0; i < 2000; ++i) clips.push_back(video_clip("c" + std::to_string(i), "/media/" + std::to_string(i) + ".mov", i * 0.5, 0.5));
  size_t most = 0;
  double now = 0;
  // Steps of 0.5 s are exact in binary, so each of the 2000 steps lands on the start of the next
  // clip. The timeline is paused, so this amounts to 2000 seeks.
  for (double t = 0; t < 1000; t += 0.5) {
    apply(timeline_of(clips, t), now);
    tick(now += 0.016);
    most = std::max(most, engine.live.decoders.size());
  }
  EXPECT_GE(record->made_decoders.size(), 2000u) << "every clip got its decoder when it played";
  EXPECT_LE(most, 10u) << "but only a few at once";
  // Counts the decoders made and not yet dropped. If this equals the engine's own number, none
  // lives on outside the engine's map.
  size_t live = 0;
  for (const DecoderKey& key : record->made_decoders) live += record->script(key)->dropped ? 0 : 1;
  EXPECT_EQ(live, engine.live.decoders.size());
}

// While playing, a clip's decoder is made and warms from the clip's first
// frame before its cut, so that the cut shows it on time; still only the
// decoders of the clips near the playhead exist.
TEST_F(TickTest, ClipsAboutToStartWarmUpBeforeTheirCut) {
  std::vector<NativeClip> clips;
  for (int i = 0; i < 40; ++i) {
    clips.push_back(video_clip("c" + std::to_string(i), "/media/" + std::to_string(i) + ".mov", i * 0.5, 0.5));
  }
  apply(timeline_of(clips, 0.0), 0);
  tick(0.016);
  EXPECT_EQ(engine.live.decoders.size(), 1u) << "paused: only the clip at the playhead";

  // Same place, now playing: from here on decoders may be made ahead of the playhead.
  apply(timeline_of(clips, 0.0, true), 0.016);
  std::map<std::string, double> made_at;  // clip id -> the engine's time when its decoder first existed
  size_t most = 0;
  double now = 0.016;
  // Clip 29 starts at 14.5 s, so running to 15.0 covers each clip that is checked after the loop.
  while (engine.live.timeline.currentTime < 15.0) {
    tick(now += 0.016);
    const double t = engine.live.timeline.currentTime;
    for (const NativeClip& clip : clips) {
      // try_emplace keeps the first time and ignores later ones, so the map holds when a decoder
      // appeared and not when it was last seen.
      if (engine.live.decoders.contains(format_decoder_key(clip))) made_at.try_emplace(clip.id, t);
      // The start belongs to the clip and the end to the next one, so at a cut exactly one clip is
      // due. It must have a frame in the very tick that crosses the cut.
      if (clip.start <= t && t < clip.start + clip.duration) {
        EXPECT_TRUE(last_drawn().frames.contains(clip.id)) << clip.id << " drawn at " << t;
      }
    }
    most = std::max(most, engine.live.decoders.size());
  }
  // Begins at clip 4, which starts at 2.0 s. Clips 0 to 3 start at 1.5 s or earlier, so playback
  // from 0 cannot give them 1.9 s of warning.
  for (int i = 4; i < 30; ++i) {
    const NativeClip& clip = clips[i];
    ASSERT_TRUE(made_at.contains(clip.id)) << clip.id;
    EXPECT_LE(made_at[clip.id], clip.start - 1.9) << clip.id << " made well before its start";
    // The first request shows where warming began. Asking for the playhead's time instead would
    // have the decoder work on a moment before the clip.
    const auto first = script_of(clip)->requests.front();
    EXPECT_TRUE(first.playing);
    EXPECT_EQ(first.t, clip.sourceIn) << "warming from its first frame";
  }
  EXPECT_LE(most, 10u);
}

// Clips stacked at one time get decoders while one frame of each fits in
// the budget; the rest are named.
TEST_F(TickTest, StackedClipsGetDecodersWithinTheBudget) {
  // Ten frames of 1920 x 1080 without alpha, 31,104,000 bytes. Each clip is counted with one such
  // frame, so 10 of the 30 get a decoder.
  engine.cache_budget = 10 * frame_byte_size_of(1920, 1080, false);
  std::vector<NativeClip> clips;
  for (int i = 0; i < 30; ++i) {
    NativeClip clip = video_clip("s" + std::to_string(i), "/media/s" + std::to_string(i) + ".mov", 0, 10);
    clip.width = 1920;
    clip.height = 1080;
    clips.push_back(clip);
  }
  apply(timeline_of(clips, 1.0), 0);
  tick(0.016);
  // The second tick must neither try the refused clips again nor give them a place taken from the
  // first ten.
  tick(0.032);
  EXPECT_EQ(record->made_decoders.size(), 10u);
  const auto notices = diagnostics_now().clipNotices;
  // 30 clips less the 10 that have a decoder, with one notice for each of the others.
  ASSERT_EQ(notices.size(), 20u);
  EXPECT_EQ(notices.front().kind, "overBudget");
}

// A project file can give a clip any size. What the device cannot hold, or
// what would not fit in the cache budget, is left out and named; the rest
// plays, and the clock runs.
TEST_F(TickTest, ClipsTooLargeToPlayAreLeftOutAndNamedWhileTheRestPlays) {
  // Chosen between the sizes below: less than one frame of the heavy clip, and far more than the
  // small clip that plays.
  engine.cache_budget = 600'000'000;
  auto image = [](const std::string& id, uint32_t width, uint32_t height) {
    NativeClip clip = video_clip(id, "/media/" + id + ".png", 0, 10);
    clip.isVideo = false;
    clip.width = width;
    clip.height = height;
    return clip;
  };
  NativeClip tall_video = video_clip("tall", "/media/tall.mov", 0, 10);
  // Only the height is beyond the limit, so each side has to be checked for itself.
  tall_video.height = 65535;
  NativeClip heavy = video_clip("heavy", "/media/heavy.mov", 0, 10, 30, NativeAlphaMode::Straight);
  // Both sides are exactly at the texture limit of 16384 and pass it. With alpha a frame takes 2.5
  // bytes a pixel, 268,435,456 x 2.5 = 671,088,640, so the budget refuses this clip.
  heavy.width = heavy.height = 16384;  // 671 MB a frame with alpha
  NativeClip sparks = particle_clip("sparks");
  // Particles need no decoder, but their frame becomes a texture too and falls under the same
  // limit.
  sparks.width = sparks.height = 65535;
  const NativeClip plays = video_clip("plays", "/media/plays.mov", 0, 10);
  NativeTimelineState state =
      timeline_of({image("huge", 65535, 65535), image("giant", 1'000'000'000, 1'000'000'000), tall_video, heavy, sparks, plays}, 1.0, true);
  apply(state, 0);
  for (double now : {0.016, 0.032, 0.048}) tick(now);

  EXPECT_EQ(record->made_decoders, std::vector<DecoderKey>{format_decoder_key(plays)});
  const DrawnFrame drawn = last_drawn();
  EXPECT_EQ(drawn.active_clip_ids, std::vector<std::string>{"plays"});
  EXPECT_TRUE(drawn.frames.count("plays"));
  // The first tick starts the clock, and the two after it add 16 ms each to the 1.0 s.
  EXPECT_NEAR(engine.live.timeline.currentTime, 1.032, 1e-9) << "no hold for clips that never get a decoder";

  const auto notices = diagnostics_now().clipNotices;
  ASSERT_EQ(notices.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {
      {"huge", "65535 x 65535 is beyond the device's texture limit of 16384"},
      {"giant", "1000000000 x 1000000000 is beyond the device's texture limit of 16384"},
      {"tall", "8 x 65535 is beyond the device's texture limit of 16384"},
      {"heavy", "one 16384 x 16384 frame takes 671088640 bytes, beyond the decoder cache budget of 600000000"},
      {"sparks", "65535 x 65535 is beyond the device's texture limit of 16384"},
  };
  // Notices come in the order of the timeline's clips, which is what lets them be compared by
  // position.
  for (size_t i = 0; i < notices.size(); ++i) {
    EXPECT_EQ(notices[i].clipId, expected[i].first);
    EXPECT_EQ(notices[i].kind, "tooLarge");
    EXPECT_EQ(notices[i].detail, expected[i].second);
  }
  // Besides the values this fixes the field names and their order in the serialized text, and with
  // them the first entry of the list.
  EXPECT_NE(serialize_native_diagnostics(diagnostics_now()).find("\"clipNotices\":[{\"clipId\":\"huge\",\"kind\":\"tooLarge\""),
            std::string::npos);
}

// An emitter at the inspector's limits is thinned to a frame's work, the
// same particles however long the tick takes, and the diagnostics say so for
// as long as it is.
TEST_F(TickTest, AThinnedEmitterIsNamedInTheDiagnostics) {
  NativeClip heavy = particle_clip("storm");
  heavy.width = 1920;
  heavy.height = 1080;
  NativeParticle& p = *heavy.particle;
  p.sourceWidth = 1920;
  p.sourceHeight = 1080;
  p.emitterX = 960;
  p.emitterY = 540;
  p.emitterRate = 1000;
  p.lifetime = 60;
  p.size = 512;
  p.renderMode = "softSprites";
  // The playhead is at 30 s, past the 10 s that particle_clip gives, so the clip has to be longer
  // to be active.
  heavy.duration = 100;
  apply(timeline_of({heavy, particle_clip("light")}, 30.0), 0);
  tick(0.016);
  const auto notices = diagnostics_now().clipNotices;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].clipId, "storm");
  EXPECT_EQ(notices[0].kind, "particlesLimited");
  // 30 s at 1000 a second, plus the one born at time 0. None has died yet, as the lifetime is 60
  // s.
  EXPECT_NE(notices[0].detail.find(" of 30001 live particles"), std::string::npos) << notices[0].detail;
  // Keeps the first picture for the byte comparison with the one drawn on the changed stopwatch.
  const DecodedFrame drawn = last_drawn().frames.at("storm").first;

  // A tick on a clock by which every frame is long overdue draws the same.
  const EngineClock::time_point long_ago = EngineClock::now() - std::chrono::hours(1);
  engine.stopwatch = [long_ago] { return long_ago; };
  tick(0.032);
  EXPECT_EQ(diagnostics_now().clipNotices.at(0).detail, notices[0].detail);
  const DecodedFrame overdue = last_drawn().frames.at("storm").first;
  EXPECT_TRUE(std::equal(drawn->data(), drawn->data() + drawn->size(), overdue->data()));

  // A timeline without the heavy clip. At 0.5 s the light emitter is active with a few small
  // particles, so it needs no notice and the list must become empty.
  apply(timeline_of({particle_clip("light")}, 0.5), 0.04);
  tick(0.048);
  EXPECT_TRUE(diagnostics_now().clipNotices.empty()) << "gone with the clip";
}

TEST(OutputChoice, AWindowShowsTheOutputOnItsDisplayElseTheFirstEnabled) {
  const std::vector<NativeOutput> outputs = {
      output_on("off", "0:0:1920x1080", false), output_on("left", "-1920:0:1920x1080"),
      output_on("main", "0:0:1920x1080"), output_on("main-again", "0:0:1920x1080"), output_on("nowhere", std::nullopt)};
  const std::pair<const char*, const char*> cases[] = {
      {"projection-output-0-0-1920x1080", "main"},
      {"projection-output--1920-0-1920x1080", "left"},
      {"projection-output-1920-0-1280x720", "left"},  // no output on that display
  };
  // The label carries the display's position and size, and a negative x shows as a double dash.
  // The disabled output is passed over although its display matches, and of the two that match on
  // the main display the first wins. An unknown display gets "left", the first enabled output in
  // the list.
  for (const auto& [label, expected] : cases) {
    const NativeOutput* chosen = choose_window_output(outputs, label);
    ASSERT_NE(chosen, nullptr) << label;
    EXPECT_EQ(chosen->id, expected) << label;
  }
  // The fallback also looks at enabled outputs alone, so a list without one gives a null pointer
  // that callers must handle.
  EXPECT_EQ(choose_window_output({output_on("off", "0:0:1920x1080", false)}, "projection-output-0-0-1920x1080"),
            nullptr);
}

TEST_F(TickTest, EveryRendererDrawsItsOwnOutputAtItsWindowSize) {
  add_renderer("projection-output--1920-0-1280x720");
  NativeTimelineState state = timeline_of({video_clip("v", "/media/a.mov", 0, 10)}, 1.0);
  state.outputs = {output_on("main", "0:0:1920x1080"), output_on("side", "-1920:0:1280x720")};
  apply(state);
  // One window has a real size that differs from its surface, the other reports 0 x 0. The first
  // is resized, while the second keeps the 1920 x 1080 of its surface and does not appear in the
  // list of resizes.
  tick(0.016, {{"projection-output--1920-0-1280x720", {1280, 720}}, {"projection-output-0-0-1920x1080", {0, 0}}});
  std::map<std::string, DrawnFrame> by_renderer;
  // Keyed by renderer, because the order in which the windows are drawn is not part of what is
  // checked.
  for (const DrawnFrame& drawn : record->frames_drawn()) by_renderer[drawn.renderer] = drawn;
  EXPECT_EQ(by_renderer.at("projection-output-0-0-1920x1080").output_id, "main");
  EXPECT_EQ(by_renderer.at("projection-output--1920-0-1280x720").output_id, "side");
  EXPECT_EQ(by_renderer.at("projection-output--1920-0-1280x720").window_size.width, 1280u);
  EXPECT_EQ(by_renderer.at("projection-output-0-0-1920x1080").window_size.width, 1920u)
      << "a window not yet sized draws at its surface's size";
  EXPECT_EQ(record->resized, std::vector<std::string>{"projection-output--1920-0-1280x720 1280x720"});

  for (auto& output : state.outputs) output.enabled = false;
  apply(state);
  const size_t drawn_before = record->frames_drawn().size();
  tick(0.032);
  EXPECT_EQ(record->frames_drawn().size(), drawn_before) << "no enabled output: nothing drawn";
  // Two ticks have completed by now, the second without drawing on either window.
  EXPECT_EQ(diagnostics_now().renderedFrames, 2u) << "a completed tick counts all the same";
}

TEST_F(TickTest, ALaggingAlphaDecoderLeavesTheClockOnTheEditors) {
  NativeClip clip = video_clip("lag", "/media/alpha.webm", 1.0, 100, 25, NativeAlphaMode::Straight);
  auto script = script_of(clip);
  script->diagnostics_follow_requests = false;
  script->diagnostics.latestDecodedFrameIndex = 40;  // clip time 1.6 s, timeline 2.6 s
  apply(timeline_of({clip}, 5.0, true), 0);
  tick(0.5);  // the start's hold gives way after 0.4 s
  // At 5.5 s the clip is at 4.5 s, frame 112 at 25 fps, and the decoder stays at 40. Once the hold
  // is over the clock must not be slowed again by this gap.
  for (double now : {0.516, 0.532, 1.0}) {
    tick(now);
    EXPECT_NEAR(engine.live.timeline.currentTime, 5.0 + now, 1e-9);
    EXPECT_NEAR(diagnostics_now().currentTimeMs, (5.0 + now) * 1000, 1e-6);
  }
}

// The engine plays from 10 s; about a second later the editor reads its
// clock ahead of the engine's by `lead`. Ticks every 16 ms.
TEST_F(TickTest, TheEnginesClockIsKeptOnTheEditorsReadings) {
  struct Case {
    double lead;
    const char* what;
    double after_one_tick;  // the engine's lead over its own course after the next tick
  };
  // Up to one frame at 30 fps, about 0.033 s, a difference is left alone. A small drift is worked
  // off at a quarter of the tick's length, 4 ms for each 16 ms, so 0.15 s takes about 38 ticks or
  // 0.6 s. Large differences are taken in one step.
  const Case cases[] = {
      {0.02, "within a frame: left alone", 0.0},
      {-0.02, "within a frame behind: left alone", 0.0},
      {0.15, "a small drift: taken up a little each tick", 0.25 * 0.016},
      {-0.15, "ahead by a little: slowed", -0.25 * 0.016},
      {1.5, "a seek ahead: a jump", 1.5},
      {-1.0, "a loop wrap: a jump back", -1.0},
  };
  const NativeClip clip = video_clip("v", "/media/a.mov", 0, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts over at 10 s, and decoders kept from the case before would give it a
    // different start.
    engine.live.decoders.clear();
    apply(timeline_of({clip}, 10.0, true), 0);
    double now = 0;
    for (int i = 0; i < 62; ++i) tick(now += 0.016);
    // Read from the engine and not computed, so a hold at the start does not disturb the
    // comparison.
    const double course_at_1 = engine.live.timeline.currentTime;
    apply(timeline_of({clip}, course_at_1 + c.lead, true), now);
    EXPECT_NEAR(engine.live.timeline.currentTime, course_at_1, 1e-9) << "an update alone moves nothing";
    // The tick after the update applies the correction. Subtracting the 16 ms the clock would have
    // moved anyway leaves the correction alone.
    tick(now += 0.016);
    EXPECT_NEAR(engine.live.timeline.currentTime - (course_at_1 + 0.016), c.after_one_tick, 1e-9);
    double worst_overshoot = 0;
    const double start = now;
    while (now < start + 1.0) {
      tick(now += 0.016);
      // The editor's clock as it runs on from its reading. "start" was taken one tick after that
      // reading, hence the extra 0.016.
      const double editor = course_at_1 + c.lead + (now - start + 0.016);
      // The sign is turned for a negative lead, so a positive value means in both cases that the
      // engine went past the editor while closing the gap.
      worst_overshoot = std::max(worst_overshoot, (engine.live.timeline.currentTime - editor) * (c.lead > 0 ? 1 : -1));
    }
    const double editor = course_at_1 + c.lead + (now - start + 0.016);
    const double left = engine.live.timeline.currentTime - editor;
    if (std::abs(c.lead) <= 1.0 / 30) {
      // No correction at all is made within a frame, so the whole difference is still there a
      // second later.
      EXPECT_NEAR(left, -c.lead, 1e-9);
    } else {
      // What may remain is a quarter of a frame, about 8 ms, well inside the range in which drift
      // is left alone.
      EXPECT_LT(std::abs(left), 1.0 / 30 / 4) << "a second later the drift is gone";
      EXPECT_LE(worst_overshoot, 1e-9) << "never past the editor's clock";
    }
  }
}

TEST_F(TickTest, DiagnosticsFollowTheShownFrames) {
  const NativeClip clip = video_clip("v", "/media/a.mov", 0, 100);
  auto script = script_of(clip);
  // Sets what the decoder answers from the next tick on. A frame that is not exact counts as a
  // fallback here, and each one is ready to be shown.
  auto shown = [&](int64_t displayed, int64_t requested, bool exact) {
    FrameChoice choice;
    choice.displayedFrameIndex = displayed;
    choice.requestedFrameIndex = requested;
    choice.frame = FrameBytes::zeroed(frame_byte_size_of(8, 4, false));
    choice.exact = exact;
    choice.fallback = !exact;
    choice.ready = true;
    script->answer = choice;
  };
  apply(timeline_of({clip}, 1.0));
  double now = 0;
  shown(10, 10, false);
  tick(now += 0.016);
  EXPECT_EQ(diagnostics_now().cacheHitRate, 0.0) << "0 after a first miss";
  // Same index as before, now exact: one hit in two selections gives 0.5, and showing frame 10
  // twice counts as one repeat.
  shown(10, 10, true);
  tick(now += 0.016);
  EXPECT_EQ(diagnostics_now().cacheHitRate, 0.5);
  // The request stays at 10 while the picture falls back to 9. That is a backward jump of one
  // frame and also the second fallback.
  shown(9, 10, false);
  tick(now += 0.016);
  shown(11, 11, true);
  tick(now += 0.016);
  NativeDiagnosticsSnapshot d = diagnostics_now();
  EXPECT_EQ(d.repeatedDisplayedFrames, 1u);
  EXPECT_EQ(d.backwardDisplayedFrameJumps, 1u);
  EXPECT_EQ(d.maxBackwardDisplayedFrameJump, 1);
  EXPECT_EQ(d.lastBackwardDisplayedFrameFrom, 10);
  EXPECT_EQ(d.lastBackwardDisplayedFrameTo, 9);
  EXPECT_EQ(d.fallbackFrames, 2u);
  EXPECT_EQ(d.displayedFrameIndex, 11);

  // A jump to 300 and back to 12 moves the request along with the picture, so it must not add to
  // the backward jumps counted above.
  shown(300, 300, true);
  tick(now += 0.016);
  shown(12, 12, true);  // a seek back: the request went back too
  tick(now += 0.016);
  EXPECT_EQ(diagnostics_now().backwardDisplayedFrameJumps, 1u);

  // Leaves the displayed index unset and the choice not ready, as for a decoder that has nothing
  // to show yet. It counts as a fallback but must not disturb the last displayed index.
  FrameChoice placeholder;
  placeholder.requestedFrameIndex = 30;
  placeholder.frame = FrameBytes::zeroed(frame_byte_size_of(8, 4, false));
  placeholder.fallback = true;
  script->answer = placeholder;
  // With no ready frames the clip's range is reported as being fetched, instead of the clip
  // vanishing from the ranges.
  script->ready.clear();
  tick(now += 0.016);
  d = diagnostics_now();
  EXPECT_EQ(d.fallbackFrames, 3u);
  EXPECT_EQ(d.displayedFrameIndex, 12) << "the placeholder shows no index";
  EXPECT_EQ(d.displayedFrameLag, 0);
  ASSERT_EQ(d.cacheRanges.size(), 1u);
  EXPECT_EQ(d.cacheRanges[0].status, "prefetching");
  // Seven ticks have run with one clip, and the placeholder's tick is counted like the others.
  EXPECT_EQ(d.frameSelectionCount, 7u);
  EXPECT_EQ(d.decodedFrames, 7u);
  EXPECT_EQ(d.renderedFrames, 7u);
  EXPECT_EQ(last_drawn().frames.count("v"), 0u) << "no ready frame: the clip keeps its last picture";
}

TEST_F(TickTest, DroppedFramesCountOnlyWhilePlaying) {
  const NativeClip clip = video_clip("v", "/media/a.mov", 0, 100, 25);
  auto script = script_of(clip);
  apply(timeline_of({clip}, 1.0, false), 0);
  // The ten seconds raise the largest tick interval but drop nothing, as a paused show has no next
  // frame to miss.
  tick(10.0);  // a long pause
  EXPECT_EQ(diagnostics_now().droppedFrames, 0u);
  apply(timeline_of({clip}, 1.0, true), 10.0);
  // A frame lasts 40 ms at 25 fps and this tick comes 128 ms after the last one. Three whole
  // frames have passed and one of them is shown, so two were dropped.
  tick(10.0 + 3.2 / 25);
  NativeDiagnosticsSnapshot d = diagnostics_now();
  EXPECT_EQ(d.droppedFrames, 2u);
  EXPECT_NEAR(d.tickIntervalMs, 128.0, 1e-6);
  EXPECT_NEAR(d.maxTickIntervalMs, 10000.0, 1e-6);
  EXPECT_TRUE(last_drawn().late);
}

TEST_F(TickTest, CacheRangesOfSharedDecodersAreInEachClipsOwnTime) {
  NativeClip first = video_clip("first", "/media/a.mov", 0, 10, 10);
  NativeClip second = first;
  second.id = "second";
  second.start = 5;
  // Start and source position move together, so the offset stays 0 and both clips read one
  // decoder.
  second.sourceIn = 5;  // same offset: the same decoder
  auto script = script_of(first);
  // Frames 48 to 51 and frame 53, both ends included. At 10 fps a frame lasts 100 ms, so the first
  // range runs from 4800 to the end of frame 51 at 5200.
  script->ready = {{48, 51}, {53, 53}};
  apply(timeline_of({first, second}, 5.0));
  tick(0.016);
  // The second clip begins at 5 s of the source, so its first range is cut to 5000-5200, while the
  // first clip shows it from 4800.
  const auto ranges = diagnostics_now().cacheRanges;
  std::vector<std::string> seen;
  for (const auto& r : ranges) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %.0f-%.0f", r.clipId.c_str(), r.status.c_str(), r.startMs, r.endMs);
    seen.push_back(text);
  }
  // Paused at clip time 5 s: the window is frames 50..51; 50 and 51 are ready.
  EXPECT_EQ(seen, (std::vector<std::string>{"first ready 4800-5200", "first ready 5300-5400",
                                            "second ready 5000-5200", "second ready 5300-5400"}));
}

TEST_F(TickTest, OnlyBakeTicksWaitForExactFramesAndTheyStopAtTheFirstFailure) {
  const NativeClip clip = video_clip("v", "/media/a.mov", 2.0, 100);
  NativeTimelineState state = timeline_of({clip}, 3.0);
  // The mode in the timeline is not what makes a tick wait. It takes a bake_request on the engine
  // as well, as the next step shows.
  state.bakeMode = true;
  state.bakeTargetTime = 3.5;
  apply(state);
  tick(0.016);
  EXPECT_TRUE(script_of(clip)->exact_frame_waits.empty()) << "a render-loop pass never waits, whatever its timeline says";
  // The playhead is at 3.0 s and the clip starts at 2.0, so an ordinary tick asks for clip time
  // 1.0 and ignores the bake's target.
  EXPECT_DOUBLE_EQ(script_of(clip)->frame_queries.back(), 1.0);

  engine.bake_request = BakeRequest{"out", 8, 4};
  tick(0.032);
  ASSERT_EQ(script_of(clip)->exact_frame_waits.size(), 1u);
  // From the target time: 3.5 less the clip's start of 2.0.
  EXPECT_DOUBLE_EQ(script_of(clip)->exact_frame_waits.back(), 1.5) << "the bake's target time, clip-local";
  script_of(clip)->answer = Result<FrameChoice>(make_error("native bake frame 45 is not ready (displayed None)"));
  // Called directly, because the tick() helper treats an error as a test failure. The decoder's
  // message must come back unchanged.
  auto failed = native_render_tick(engine, {}, at(0.048));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "native bake frame 45 is not ready (displayed None)");
}

TEST(LoopPacing, PassesKeepTheirDeadlinesAndAnOverrunStartsAtOnce) {
  const auto t0 = EngineClock::now();
  auto ms = [&](int m) { return t0 + std::chrono::milliseconds(m); };
  // Deadlines lie 16 ms apart, counted from t0: 16, 32, 48, 64. A pass that ends at 50 missed 48
  // by less than a period, so the next starts at once and the one after keeps to 64. Ending at 100
  // is 20 ms after the deadline at 80, so the grid restarts there and continues at 116.
  LoopPacer pacer(t0);
  // (the previous pass ended at, the next one begins at)
  const std::pair<int, int> passes[] = {
      {0, 16},     // the first pass waits one period
      {20, 32},    // a short tick keeps the 16 ms grid
      {50, 50},    // overran its deadline (48): the next pass starts at once
      {51, 64},    // and the grid goes on
      {100, 100},  // overran by more than a period: at once, and the grid starts again
      {101, 116},
  };
  for (const auto& [ended, begins] : passes) {
    // The pacer remembers its last deadline, so the rows form one history and cannot be reordered.
    EXPECT_EQ(pacer.next_pass(ms(ended)), ms(begins)) << "ended at " << ended;
  }
}

}  // namespace
}  // namespace qiro::engine_testing
