#pragma once
// The particle emitter model: which particles live at a clip time, where they
// are and how they look is a pure function of the clip's settings, its seed
// and the time. The editor evaluates the same model, so both must agree on
// every number (tests/fixtures/particles holds the shared cases).
#include <cstdint>
#include <string_view>
#include <vector>

#include "native_engine/decoded_frame/decoded_frame.h"
#include "records/native_timeline_state.h"

namespace qiro {

struct ParticleVector {
  double x = 0.0;
  double y = 0.0;
};

struct Particle {
  double age = 0.0;
  double alpha = 0.0;
  double birthTime = 0.0;
  int64_t index = 0;
  double lifetime = 0.0;
  ParticleVector position;
  double size = 0.0;  // diameter, source pixels
  ParticleVector velocity;
};

// Stream `stream` of particle `index`: Mulberry32's output step, in [0, 1).
double particle_random(uint32_t seed, int64_t index, uint32_t stream);

// max(t - start + sourceIn, 0).
double particle_clip_time(const NativeClip& clip, double timeline_time);

// How many particles are live at clip time `clip_time`.
uint64_t live_particle_count(const NativeParticle& settings, double clip_time);

// The live particles at clip time `clip_time`, in index order.
std::vector<Particle> simulate_particles(const NativeParticle& settings, double clip_time);

struct RgbColor {
  double red = 255.0;
  double green = 255.0;
  double blue = 255.0;
};

// "#RRGGBB", "RGB" (doubled) or any hexadecimal number up to 32 bits, leading
// "#"s and one "+" allowed; anything else is white.
RgbColor parse_hex_color(std::string_view text);

// What one frame drew of an emitter: fewer than live when the limits below
// thinned it; the work it took in particles simulated and pixels covered.
struct ParticleDrawing {
  uint64_t live = 0;
  uint64_t drawn = 0;
  uint64_t evaluated = 0;
  uint64_t pixels = 0;
};

// A frame is drawn within a frame's work whatever the settings: at most this
// many particles, covering at most this many pixels between them (a quarter
// of a full-HD frame). A bake draws the same, so it matches the show.
inline constexpr uint64_t kMaxDrawnParticles = 8192;
inline constexpr uint64_t kMaxDrawnParticlePixels = 500'000;

// The particles a frame of the clip draws, in index order: every live one
// within the limits, else a thinned set chosen by index alone (never by time
// or load), so that a thinned emitter keeps its particles from frame to frame.
std::vector<Particle> choose_drawn_particles(const NativeClip& clip, double timeline_time,
                                             ParticleDrawing* drawing = nullptr);

// The chosen particles drawn into a planar YUV frame with alpha of the
// clip's size (at least 1 x 1), transparent where no particle covers it.
DecodedFrame render_particle_frame(const NativeClip& clip, double timeline_time, ParticleDrawing* drawing = nullptr);

}  // namespace qiro
