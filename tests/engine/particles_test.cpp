/*
 * Checks particles from simulation to pixels. A pure simulation gives the live particles at a clip
 * time, a chooser thins them to a bounded number, and the renderer paints the chosen ones into a
 * planar YUV frame with an alpha plane, reporting its counts through an optional ParticleDrawing.
 * The simulation is compared with stored cases, while the drawing tests read single bytes at
 * computed plane offsets. No state passes from one call to the next, so a frame depends on the
 * clip and its time alone.
 */
#include "native_engine/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

namespace qiro {
namespace {

// Each key must be present, since reading a missing one from a const json object is undefined; a
// value of the wrong type throws. Colours and modes are not read, because they play no part in the
// simulated values compared.
NativeParticle settings_of(const nlohmann::json& p) {
  NativeParticle settings;
  settings.sourceWidth = p["sourceWidth"];
  settings.sourceHeight = p["sourceHeight"];
  settings.seed = p["seed"];
  settings.emitterType = p["emitterType"];
  settings.emitterX = p["emitterX"];
  settings.emitterY = p["emitterY"];
  settings.emitterWidth = p["emitterWidth"];
  settings.emitterHeight = p["emitterHeight"];
  settings.emitterRate = p["emitterRate"];
  settings.lifetime = p["lifetime"];
  settings.size = p["size"];
  settings.speed = p["speed"];
  settings.spread = p["spread"];
  settings.gravity = p["gravity"];
  settings.drag = p["drag"];
  settings.alphaPower = p["alphaPower"];
  settings.sizeEndScale = p["sizeEndScale"];
  settings.forceType = p["forceType"];
  settings.forceStrength = p["forceStrength"];
  return settings;
}

::testing::AssertionResult near(double actual, const nlohmann::json& expected, const char* what) {
  const double wanted = expected;
  // The tolerance is relative above 1 and absolute below: 2e-7 for a wanted 200, 1e-9 for a wanted
  // 0.001. A NaN fails, as its comparison is false.
  if (std::abs(actual - wanted) <= 1e-9 * std::max(1.0, std::abs(wanted))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": got " << actual << ", wanted " << wanted;
}

// The cases the editor's simulation is held to as well.
TEST(Particles, TheSharedFixtureHolds) {
  std::ifstream file(QIRO_FIXTURE_DIR "/particles/particle_cases.json");
  ASSERT_TRUE(file) << "missing fixture";
  const auto fixture = nlohmann::json::parse(file);
  // Without cases the loops below would pass without comparing anything.
  ASSERT_FALSE(fixture["cases"].empty());
  for (const auto& c : fixture["cases"]) {
    const NativeParticle settings = settings_of(c["particle"]);
    // clipTimes and expected run in parallel: entry "at" of one belongs to the same entry of the
    // other.
    for (size_t at = 0; at < c["clipTimes"].size(); ++at) {
      const double tau = c["clipTimes"][at];
      SCOPED_TRACE(c["name"].get<std::string>() + " at " + std::to_string(tau));
      const auto particles = simulate_particles(settings, tau);
      const auto& expected = c["expected"][at];
      // Stops the test on a mismatch, because the loop indexes both lists together. Particles are
      // matched by position, so their order counts as well.
      ASSERT_EQ(particles.size(), expected.size());
      for (size_t i = 0; i < particles.size(); ++i) {
        const Particle& p = particles[i];
        const auto& e = expected[i];
        EXPECT_EQ(p.index, e["index"].get<int64_t>());
        EXPECT_TRUE(near(p.age, e["age"], "age"));
        EXPECT_TRUE(near(p.alpha, e["alpha"], "alpha"));
        EXPECT_TRUE(near(p.birthTime, e["birthTime"], "birthTime"));
        EXPECT_TRUE(near(p.lifetime, e["lifetime"], "lifetime"));
        EXPECT_TRUE(near(p.position.x, e["position"]["x"], "position.x"));
        EXPECT_TRUE(near(p.position.y, e["position"]["y"], "position.y"));
        EXPECT_TRUE(near(p.size, e["size"], "size"));
        EXPECT_TRUE(near(p.velocity.x, e["velocity"]["x"], "velocity.x"));
        EXPECT_TRUE(near(p.velocity.y, e["velocity"]["y"], "velocity.y"));
      }
    }
  }
}

TEST(Particles, CountsThatCannotBeMadeGiveNoParticles) {
  NativeParticle p;
  p.emitterType = "point";
  p.lifetime = 1;
  p.size = 4;
  p.alphaPower = 1;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // An infinite, NaN or negative rate, and a NaN or infinite time, must each give an empty list
  // before any count is turned into an integer.
  for (auto [rate, tau] : {std::pair{inf, 1.0}, {nan, 1.0}, {10.0, nan}, {10.0, inf}, {-5.0, 1.0}}) {
    p.emitterRate = rate;
    EXPECT_TRUE(simulate_particles(p, tau).empty()) << rate << " at " << tau;
  }
  // Far into a huge clip time the indices saturate instead of wrapping.
  p.emitterRate = 1e6;
  p.lifetime = 0.000001;
  // Here 1e6 x 1e13 = 1e19 births lie behind the playhead, more than the 9.2e18 a signed 64-bit
  // index can hold. A wrapped index would be negative.
  const auto late = simulate_particles(p, 1e13);
  for (const Particle& particle : late) EXPECT_GE(particle.index, 0);
}

TEST(Particles, HexColoursFollowTheirGrammar) {
  struct Case {
    const char* text;
    double r, g, b;
  };
  // Leading hashes are dropped and three characters are doubled, so F80 reads as FF8800. Longer
  // numbers keep their low 24 bits: 12345678 gives 34, 56 and 78 in hex, or 52, 86 and 120. The
  // limit is on the value and not on the digits, so ten digits worth 1 are accepted. Whatever does
  // not parse is white.
  const Case cases[] = {
      {"#FF8000", 255, 128, 0}, {"F80", 255, 136, 0},    {"##00ff00", 0, 255, 0}, {"", 255, 255, 255},
      {"#GG0000", 255, 255, 255}, {"#12345678", 52, 86, 120}, {"+ff0000", 255, 0, 0},  {"+", 255, 255, 255},
      {"#-12345", 255, 255, 255}, {"123456789", 255, 255, 255},  // beyond 32 bits
      {"0000000001", 0, 0, 1},    {" ff0000", 255, 255, 255},    {"+f0", 255, 255, 255},  // doubled to "++ff00"
  };
  for (const Case& c : cases) {
    const RgbColor color = parse_hex_color(c.text);
    EXPECT_EQ(color.red, c.r) << c.text;
    EXPECT_EQ(color.green, c.g) << c.text;
    EXPECT_EQ(color.blue, c.b) << c.text;
  }
}

NativeClip particle_clip(uint32_t width, uint32_t height) {
  NativeClip clip;
  clip.id = "sparks";
  clip.width = width;
  clip.height = height;
  clip.alphaMode = NativeAlphaMode::Straight;
  NativeParticle p;
  p.sourceWidth = width;
  p.sourceHeight = height;
  p.emitterType = "point";
  p.emitterX = width / 2.0;
  p.emitterY = height / 2.0;
  p.emitterRate = 10;
  p.lifetime = 2;
  p.size = 6;
  p.alphaPower = 1;
  p.sizeEndScale = 1;
  // Equal start and end colours keep the colour constant over a particle's life, so a test can
  // expect exact bytes at any age.
  p.colorStart = p.colorEnd = "#ff0000";
  p.renderMode = "points";
  p.blendMode = "normal";
  clip.particle = p;
  return clip;
}

TEST(ParticleFrames, OneParticleAtBirthIsARedDiscOnTransparentBlack) {
  const NativeClip clip = particle_clip(16, 16);
  const DecodedFrame frame = render_particle_frame(clip, 0.0);  // clip time 0: particle 0 only, at the centre
  ASSERT_EQ(frame->size(), frame_byte_size_of(16, 16, true));
  // Planes follow each other: 256 bytes of luma, two 8 x 8 chroma planes of 64 bytes each, then
  // 256 bytes of alpha, 640 in all.
  const uint8_t* y = frame->data();
  const uint8_t* u = y + 256;
  const uint8_t* v = u + 64;
  const uint8_t* a = v + 64;
  // The jitter of the velocity moves it less than a pixel from (8, 8).
  EXPECT_EQ(a[8 * 16 + 8], 255);
  EXPECT_EQ(y[8 * 16 + 8], 63);   // 16 + 0.2126 * 219, BT.709 as the compositor reads it
  // Chroma has half the resolution, so the sample at (4, 4) covers the pixel at (8, 8).
  EXPECT_EQ(v[4 * 8 + 4], 240);   // 128 + 112
  EXPECT_EQ(a[0], 0) << "outside every particle: transparent";
  // Transparent areas still hold video black, luma 16 and chroma 128, rather than zero bytes.
  EXPECT_EQ(y[0], 16);
  EXPECT_EQ(u[0], 128);

  NativeClip none = clip;
  // With a rate of 0 no particle is ever born, yet a whole frame comes back with its alpha all
  // zero.
  none.particle->emitterRate = 0;
  const DecodedFrame empty = render_particle_frame(none, 1.0);
  const uint8_t* alpha = empty->data() + 256 + 128;
  EXPECT_TRUE(std::all_of(alpha, alpha + 256, [](uint8_t value) { return value == 0; }));
}

TEST(ParticleFrames, AdditiveParticlesPileUpAndEdgesClip) {
  NativeClip clip = particle_clip(8, 8);
  clip.particle->emitterX = 0;  // half outside the frame
  clip.particle->emitterY = 0;
  clip.particle->emitterRate = 1000;
  clip.particle->lifetime = 0.01;
  clip.particle->renderMode = "softSprites";
  clip.particle->blendMode = "add";
  // At 5 ms about six particles are alive at the corner. One soft particle need not be opaque, but
  // their sum is clamped at 255.
  const DecodedFrame frame = render_particle_frame(clip, 0.005);
  // For 8 x 8 the alpha plane begins after 64 luma bytes and two chroma planes of 16.
  const uint8_t* a = frame->data() + 64 + 32;
  EXPECT_EQ(a[0], 255) << "many soft particles add up to opaque at the corner";
  EXPECT_EQ(a[7 * 8 + 7], 0);

  NativeClip tiny = particle_clip(8, 8);
  tiny.width = 0;  // drawn at 1 x 1 at least
  tiny.height = 0;
  EXPECT_EQ(render_particle_frame(tiny, 0.0)->size(), frame_byte_size_of(1, 1, true));
}

// The inspector's own limits: 1000 particles a second living 60 s, 512
// source pixels across, soft. Drawn in full that is tens of billions of
// pixel blends a frame; thinned, it is a frame's work.
NativeClip inspector_limits_clip() {
  NativeClip clip = particle_clip(1920, 1080);
  NativeParticle& p = *clip.particle;
  p.emitterRate = 1000;
  p.lifetime = 60;
  p.size = 512;
  p.speed = 40;
  p.spread = 360;
  p.renderMode = "softSprites";
  p.blendMode = "screen";
  return clip;
}

// Indices keep the order in which the particles were chosen. The flicker test searches them with a
// binary search, so that order must be ascending.
std::vector<int64_t> drawn_indices(const NativeClip& clip, double t) {
  std::vector<int64_t> indices;
  for (const Particle& particle : choose_drawn_particles(clip, t)) indices.push_back(particle.index);
  return indices;
}

TEST(ParticleFrames, AnEmitterAtTheInspectorsLimitsIsThinnedToAFrameAndSaysSo) {
  const NativeClip clip = inspector_limits_clip();
  const NativeParticle& p = *clip.particle;
  // At 0.5 s 501 particles are alive and at 59 s 59001, so both a short and a long history are
  // thinned.
  for (double t : {0.5, 59.0}) {
    SCOPED_TRACE(t);
    ParticleDrawing drawing;
    const DecodedFrame frame = render_particle_frame(clip, t, &drawing);
    EXPECT_LE(drawing.drawn, kMaxDrawnParticles);
    EXPECT_LE(drawing.pixels, kMaxDrawnParticlePixels);
    EXPECT_LE(drawing.evaluated, kMaxDrawnParticles + 1) << "only the particles that may be drawn are simulated";
    EXPECT_EQ(drawing.live, live_particle_count(p, t));
    EXPECT_GT(drawing.live, 400u);
    EXPECT_LT(drawing.drawn, drawing.live) << "thinned, and told";
    EXPECT_GT(drawing.drawn, 0u);
    const uint8_t* a = frame->data() + 1920 * 1080 + 2 * 960 * 540;
    EXPECT_GT(a[540 * 1920 + 960], 0) << "the emitter still shows";
  }

  // Within the limits nothing is thinned.
  NativeClip small = particle_clip(64, 64);
  ParticleDrawing drawing;
  render_particle_frame(small, 1.0, &drawing);
  EXPECT_EQ(drawing.drawn, drawing.live);
  // At 10 a second, the births from 0.0 to 1.0 s make 11 with both ends counted, and none has
  // outlived its 2 s.
  EXPECT_EQ(drawing.live, 11u);
}

// A thinned emitter does not flicker: a particle drawn in one frame is drawn
// in the next while it lives, from the first frames (few live) through the
// moment the live count passes the count limit to the steady state.
TEST(ParticleFrames, AThinnedEmitterKeepsItsParticlesFromFrameToFrame) {
  const NativeClip clip = inspector_limits_clip();
  // Around 8.19 s the live count goes from about 8191 to about 8207 within one frame.
  for (double t : {0.5, 8.19, 30.0, 59.5}) {
    SCOPED_TRACE(t);
    const std::vector<int64_t> now = drawn_indices(clip, t), next = drawn_indices(clip, t + 1.0 / 60);
    ASSERT_FALSE(now.empty());
    size_t kept = 0, still_live = 0;
    for (int64_t index : now) {
      // Particle i is born at i / rate, so its age in the next frame follows from its index. Those
      // past their lifetime are skipped, as their absence is no flicker.
      const double age = t + 1.0 / 60 - static_cast<double>(index) / clip.particle->emitterRate;
      if (age > clip.particle->lifetime) continue;  // died meanwhile
      ++still_live;
      if (std::binary_search(next.begin(), next.end(), index)) ++kept;
    }
    // Integer form of "at least 98 percent": of 400 still alive, 392 must be drawn again.
    EXPECT_GE(kept * 100, still_live * 98) << kept << " of " << still_live << " drawn again";
  }
}

TEST(Particles, AnyRateAndLifetimeIsDrawnWithBoundedWork) {
  NativeParticle p;
  p.emitterType = "point";
  p.emitterRate = 1e9;  // a project file can ask for anything
  p.lifetime = 1e6;
  p.size = 4;
  p.alphaPower = 1;
  // Two seconds at 1e9 a second, plus the particle born at time 0, with none dead yet. The count
  // has to come from arithmetic, since listing the particles would take far too long.
  EXPECT_EQ(live_particle_count(p, 2.0), 2'000'000'001u);
  NativeClip clip;
  clip.width = 64;
  clip.height = 64;
  clip.alphaMode = NativeAlphaMode::Straight;
  clip.particle = p;
  ParticleDrawing drawing;
  render_particle_frame(clip, 2.0, &drawing);
  EXPECT_LE(drawing.evaluated, kMaxDrawnParticles + 1);
  EXPECT_LE(drawing.drawn, kMaxDrawnParticles);
  EXPECT_GT(drawing.drawn, 0u);
}

}  // namespace
}  // namespace qiro
