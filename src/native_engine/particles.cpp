/*
 * Draws a particle clip as a planar YUV picture with alpha, computed afresh for each time with no
 * state kept between frames. A particle is fully determined by the seed, its index and the clip
 * time, so frames can be made in any order. live_indices() finds the indices alive at a time,
 * for_each_live_particle() works out their motion, and select_particles() thins them, first by a
 * stride over the index and then by a pixel budget. choose_drawn_particles() and
 * render_particle_frame() share that selection and therefore agree on what is drawn.
 */
#include "native_engine/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "media_tools/colour_description.h"
#include "native_engine/frame_index.h"

namespace qiro {
namespace {

constexpr uint32_t kGolden = 0x9E3779B9u;

// Each number gives a particle an independent draw for one property. Renumbering them changes the
// look of existing clips. kSizeAndPhase feeds both the size and the turbulence phase, so those two
// are linked.
enum Stream : uint32_t {
  kRectX = 0,
  kRectY = 1,
  kDirection = 2,
  kSpeedFactor = 3,
  kJitterX = 4,
  kJitterY = 5,
  kSizeAndPhase = 6,
  kTurbulenceFrequency = 7,
};

// Relies on unsigned wrap-around. Dividing by 2^32 keeps the result at 0 or above and below 1.
double mulberry32(uint32_t x) {
  uint32_t z = x + 0x6D2B79F5u;
  z = (z ^ (z >> 15)) * (z | 1u);
  z = z ^ (z + (z ^ (z >> 7)) * (z | 61u));
  return static_cast<double>(z ^ (z >> 14)) / 4294967296.0;
}

// floor(value) held at the limits of i64; callers rule out NaN.
int64_t saturating_floor(double value) { return saturating_round_to_i64(std::floor(value)); }

// A rect emitter is centred on its position: with emitterX 100, emitterWidth 40 and a draw of
// 0.25, x is 100 - 20 + 10 = 90. Other types start every particle at one point.
ParticleVector start_position(const NativeParticle& p, uint32_t seed, int64_t i) {
  if (p.emitterType != "rect") return {p.emitterX, p.emitterY};
  return {p.emitterX - p.emitterWidth / 2 + particle_random(seed, i, kRectX) * p.emitterWidth,
          p.emitterY - p.emitterHeight / 2 + particle_random(seed, i, kRectY) * p.emitterHeight};
}

ParticleVector initial_velocity(const NativeParticle& p, uint32_t seed, int64_t i) {
  const double spread = p.spread * std::numbers::pi / 180.0;
  // y grows downwards, so -pi/2 points up and the spread is centred on it: 90 degrees of spread
  // runs from -135 to -45.
  const double angle = -std::numbers::pi / 2 - spread / 2 + particle_random(seed, i, kDirection) * spread;
  // Speed varies from 0.65 to 1.35 times the set value. The jitter below adds up to half a unit
  // per axis, even at speed 0.
  const double factor = 0.65 + 0.7 * particle_random(seed, i, kSpeedFactor);
  return {std::cos(angle) * p.speed * factor + particle_random(seed, i, kJitterX) - 0.5,
          std::sin(angle) * p.speed * factor + particle_random(seed, i, kJitterY) - 0.5};
}

// Without drag the velocity counts once, not per second of age.
double drag_factor(const NativeParticle& p, double age) {
  if (p.drag <= 0) return 1.0;
  // The distance travelled per unit of starting speed: drag 0.5 at age 2 gives (1 - 0.25) / 0.5 =
  // 1.5, and it levels off at 1 / drag. The base is held at 0 because a negative one raised to a
  // fractional age is NaN.
  return (1.0 - std::pow(std::max(1.0 - p.drag, 0.0), age)) / p.drag;
}

ParticleVector force_offset(const NativeParticle& p, uint32_t seed, int64_t i, double age, ParticleVector start) {
  if (p.forceType == "none" || p.forceStrength == 0 || age <= 0) return {};
  if (p.forceType == "turbulence") {
    const double phase = 2 * std::numbers::pi * particle_random(seed, i, kSizeAndPhase);
    const double frequency = 0.7 + particle_random(seed, i, kTurbulenceFrequency);
    const double m = p.forceStrength * age;
    return {std::sin(age * frequency + phase) * m, std::cos(0.73 * frequency * age + phase) * m};
  }
  const double dx = start.x - p.emitterX, dy = start.y - p.emitterY;
  // The floor avoids dividing by zero. A particle that starts exactly at the emitter's position
  // gets a zero direction, so radial and vortex forces do not move it.
  const double length = std::max(std::hypot(dx, dy), 0.001);
  const ParticleVector u{dx / length, dy / length};
  const double q = 0.5 * p.forceStrength * age * age;
  // The outward direction turned by a quarter: (1, 0) becomes (0, 1), which is clockwise on
  // screen.
  if (p.forceType == "vortex") return {-u.y * q, u.x * q};
  return {u.x * q, u.y * q};  // "radial" and every unknown type
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint8_t clamp_byte(double value) { return static_cast<uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

struct YuvColor {
  double y, u, v;
};

// The compositor's own levels, clamped.
YuvColor to_compositor_yuv(double r, double g, double b) {
  const YuvLevels levels = compositor_yuv_of_rgb(r, g, b);
  return {std::clamp(levels.y, 0.0, 255.0), std::clamp(levels.u, 0.0, 255.0), std::clamp(levels.v, 0.0, 255.0)};
}

}  // namespace

double particle_random(uint32_t seed, int64_t index, uint32_t stream) {
  // The index becomes unsigned before 1 is added, so even the largest index cannot overflow a
  // signed type.
  const uint32_t base = seed + static_cast<uint32_t>(static_cast<uint64_t>(index) + 1) * kGolden;
  return mulberry32(base + stream * kGolden);
}

// With start 10 and sourceIn 2, timeline time 13 is clip time 5, and time 7 would be -1 and is
// held at 0. NaN is passed on, and live_indices() then finds no particles.
double particle_clip_time(const NativeClip& clip, double timeline_time) {
  const double local = timeline_time - clip.start + clip.sourceIn;
  return local > 0 ? local : (std::isnan(local) ? local : 0.0);
}

namespace {

// The indices of the particles born in the last lifetime before tau, with
// the rate and lifetime they were born at; none for an emitter that emits
// nothing or a time no index can name.
struct LiveIndices {
  double rate, lifetime;
  int64_t first, last;
};

std::optional<LiveIndices> live_indices(const NativeParticle& p, double tau) {
  const double rate = std::max(p.emitterRate, 0.0);
  // Written as a negation so that a NaN rate is turned away as well.
  if (!(rate > 0)) return std::nullopt;
  const double lifetime = std::max(p.lifetime, 0.001);
  // Particle i is born at i / rate. With rate 10, lifetime 2 and tau 5 the indices run from 30 to
  // 50, both included.
  const double newest = tau * rate, oldest = (tau - lifetime) * rate;
  if (!std::isfinite(newest) || !std::isfinite(oldest)) return std::nullopt;
  return LiveIndices{rate, lifetime, std::max<int64_t>(0, saturating_floor(oldest)), saturating_floor(newest)};
}

// Every `stride`-th live particle at clip time tau, by index (i % stride ==
// 0), so that a thinned emitter keeps the same particles from frame to frame.
template <class Visit>
void for_each_live_particle(const NativeParticle& p, double tau, int64_t stride, Visit visit) {
  const std::optional<LiveIndices> live = live_indices(p, tau);
  if (!live) return;
  const auto [rate, lifetime, earliest, last] = *live;
  const uint32_t seed = static_cast<uint32_t>(static_cast<uint64_t>(p.seed));
  int64_t first = earliest;
  // Moves up to the next multiple of the stride: 30 with stride 4 becomes 32. The limit is tested
  // by subtraction first, so the addition cannot overflow near the top of the range.
  if (const int64_t off = first % stride; off != 0) {
    if (first > last - (stride - off)) return;
    first += stride - off;
  }
  for (int64_t i = first; i <= last; i += stride) {
    const double birth = static_cast<double>(i) / rate;
    const double age = tau - birth;
    // The index range is rounded down, so its first particle may already be older than the
    // lifetime.
    if (age >= 0 && age <= lifetime) {
      const ParticleVector start = start_position(p, seed, i);
      const ParticleVector velocity = initial_velocity(p, seed, i);
      const double drag = drag_factor(p, age);
      const ParticleVector force = force_offset(p, seed, i, age, start);
      const double life = std::clamp(age / lifetime, 0.0, 1.0);
      Particle particle;
      particle.index = i;
      particle.birthTime = birth;
      particle.age = age;
      particle.lifetime = lifetime;
      // This is the velocity at birth; drag, force and gravity act on the position only.
      particle.velocity = velocity;
      particle.position = {start.x + velocity.x * drag + force.x,
                           start.y + velocity.y * drag + force.y + 0.5 * p.gravity * age * age};
      // Opaque at birth and gone at the end of life: with alphaPower 2 a particle halfway through
      // has alpha 0.25.
      particle.alpha = std::pow(1.0 - life, std::max(p.alphaPower, 0.1));
      // A draw sets the base size between 0.75 and 1.25 times p.size, which then moves linearly
      // towards sizeEndScale: with 0.5, halfway through life the factor is 0.75.
      particle.size = p.size * (0.75 + 0.5 * particle_random(seed, i, kSizeAndPhase)) *
                      (1.0 + (std::max(p.sizeEndScale, 0.0) - 1.0) * life);
      visit(particle);
    }
    if (last - i < stride) break;  // the next step would pass the limit
  }
}

}  // namespace

// Counts the index range without visiting it, so the cost does not grow with the number of
// particles and no age test is applied.
uint64_t live_particle_count(const NativeParticle& p, double tau) {
  const std::optional<LiveIndices> live = live_indices(p, tau);
  if (!live || live->last < live->first) return 0;
  return static_cast<uint64_t>(live->last) - static_cast<uint64_t>(live->first) + 1;
}

std::vector<Particle> simulate_particles(const NativeParticle& p, double tau) {
  std::vector<Particle> particles;
  for_each_live_particle(p, tau, 1, [&](const Particle& particle) { particles.push_back(particle); });
  return particles;
}

// "#fa0" is doubled to "ffaa00" and gives 255, 170, 0. With eight digits the top byte is ignored.
// Empty text, a character that is no hex digit or a value above 32 bits gives the default colour.
RgbColor parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::string digits(text);
  if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  std::string_view rest = digits;
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return {};
  uint64_t value = 0;
  for (char c : rest) {
    const int digit = hex_digit(c);
    if (digit < 0) return {};
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return {};
  }
  return {static_cast<double>((value >> 16) & 0xFF), static_cast<double>((value >> 8) & 0xFF),
          static_cast<double>(value & 0xFF)};
}

namespace {

// Picks which particles the pixel budget keeps; no model stream uses it.
constexpr uint32_t kThinningStream = 8;

// Centre, radii and edges are in frame pixels. The edges are inclusive, hence the added ones: rows
// 2 to 4 and columns 5 to 8 cover 3 * 4 = 12 pixels.
struct ParticleBox {
  size_t particle;  // in the candidates
  double px, py, rx, ry;
  uint32_t top, bottom, left, right;
  uint64_t area() const { return uint64_t{bottom - top + 1} * (right - left + 1); }
};

// Every stride-th particle by index, the stride from the most particles the
// emitter ever has live (not from how many live now), so it stays the same
// from the first frame on.
int64_t count_stride(const NativeParticle& p) {
  const double rate = std::max(p.emitterRate, 0.0);
  if (!(rate > 0)) return 1;
  const double most = std::ceil(std::max(p.lifetime, 0.001) * rate) + 1;
  const double stride = std::ceil(most / static_cast<double>(kMaxDrawnParticles));
  constexpr double kLargest = static_cast<double>(INT64_MAX / 4);
  // A NaN or huge stride ends at the cap; the test is negated so that NaN takes that branch too.
  return stride < 1 ? 1 : (!(stride < kLargest) ? INT64_MAX / 4 : static_cast<int64_t>(stride));
}

struct Selection {
  std::vector<Particle> candidates;
  std::vector<ParticleBox> boxes;  // the drawn ones, in index order
  uint64_t live = 0;
  uint64_t drawn = 0;  // as told: unthinned, the particles wholly outside count as drawn
  uint64_t pixels = 0;
};

Selection select_particles(const NativeClip& clip, double timeline_time) {
  Selection selection;
  if (!clip.particle) return selection;
  const NativeParticle& p = *clip.particle;
  const uint32_t width = std::max(clip.width, 1u), height = std::max(clip.height, 1u);
  const double tau = particle_clip_time(clip, timeline_time);
  // Scales from the particle's source size to the frame: a source 1920 wide in a clip 960 wide
  // gives 0.5. The lower bound of 1 keeps a zero source size from dividing by zero.
  const double sx = width / std::max(static_cast<double>(p.sourceWidth), 1.0);
  const double sy = height / std::max(static_cast<double>(p.sourceHeight), 1.0);

  selection.live = live_particle_count(p, tau);
  const int64_t stride = count_stride(p);
  for_each_live_particle(p, tau, stride, [&](const Particle& particle) { selection.candidates.push_back(particle); });

  std::vector<ParticleBox> boxes;
  boxes.reserve(selection.candidates.size());
  uint64_t total_area = 0;
  for (size_t i = 0; i < selection.candidates.size(); ++i) {
    const Particle& particle = selection.candidates[i];
    const double px = particle.position.x * sx, py = particle.position.y * sy;
    // Both radii come from the vertical scale, so particles stay round when sx and sy differ. The
    // lower bound keeps tiny ones at least a pixel wide.
    const double rx = std::max(particle.size * sy / 2, 0.5);
    const double ry = p.renderMode == "streaks" ? 0.26 * rx : rx;
    // Bounds as doubles first: a particle far outside (or NaN) never reaches the casts.
    const double top = std::max(std::floor(py - ry), 0.0), bottom = std::min(std::ceil(py + ry), height - 1.0);
    const double left = std::max(std::floor(px - rx), 0.0), right = std::min(std::ceil(px + rx), width - 1.0);
    // A box wholly outside has crossed edges after clamping: in a frame 100 wide, one from -20 to
    // -10 gets left 0 and right -10.
    if (!(top <= bottom) || !(left <= right)) continue;
    boxes.push_back({i, px, py, rx, ry, static_cast<uint32_t>(top), static_cast<uint32_t>(bottom),
                     static_cast<uint32_t>(left), static_cast<uint32_t>(right)});
    total_area += boxes.back().area();
  }

  if (total_area > kMaxDrawnParticlePixels) {
    // Too many pixels: the particles that rank first by a hash of their
    // index, as many as fit (one at least). A particle keeps its rank for
    // life, so the kept set changes only at its margin from frame to frame.
    const uint32_t seed = static_cast<uint32_t>(static_cast<uint64_t>(p.seed));
    std::vector<std::pair<double, size_t>> ranked;
    ranked.reserve(boxes.size());
    for (size_t b = 0; b < boxes.size(); ++b) {
      ranked.emplace_back(particle_random(seed, selection.candidates[boxes[b].particle].index, kThinningStream), b);
    }
    // Equal ranks fall back to the box's position, so the order is the same on every run.
    std::sort(ranked.begin(), ranked.end());
    std::vector<bool> kept(boxes.size(), false);
    uint64_t spent = 0;
    for (const auto& [rank, b] : ranked) {
      // Stops at the first box that does not fit instead of trying smaller ones further on, so the
      // kept set is always the front of the ranking.
      if (spent > 0 && spent + boxes[b].area() > kMaxDrawnParticlePixels) break;
      spent += boxes[b].area();
      kept[b] = true;
    }
    // Collected again in index order, because overlapping particles blend differently when drawn
    // in another order.
    std::vector<ParticleBox> chosen;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (kept[b]) chosen.push_back(boxes[b]);
    }
    boxes = std::move(chosen);
  }
  for (const ParticleBox& box : boxes) selection.pixels += box.area();
  selection.boxes = std::move(boxes);
  // total_area is still the sum from before the pixel budget, so this is true only when neither
  // thinning step took effect.
  const bool whole = stride <= 1 && total_area <= kMaxDrawnParticlePixels;
  selection.drawn = whole ? selection.live : selection.boxes.size();
  return selection;
}

void tell(const Selection& selection, ParticleDrawing* drawing) {
  if (!drawing) return;
  drawing->live = selection.live;
  drawing->drawn = selection.drawn;
  // Counts what the stride left, including particles that fall outside the frame.
  drawing->evaluated = selection.candidates.size();
  drawing->pixels = selection.pixels;
}

}  // namespace

std::vector<Particle> choose_drawn_particles(const NativeClip& clip, double timeline_time, ParticleDrawing* drawing) {
  const Selection selection = select_particles(clip, timeline_time);
  tell(selection, drawing);
  std::vector<Particle> drawn;
  drawn.reserve(selection.boxes.size());
  for (const ParticleBox& box : selection.boxes) drawn.push_back(selection.candidates[box.particle]);
  return drawn;
}

DecodedFrame render_particle_frame(const NativeClip& clip, double timeline_time, ParticleDrawing* drawing) {
  const uint32_t width = std::max(clip.width, 1u), height = std::max(clip.height, 1u);
  const size_t luma = size_t{width} * height;
  // The planes follow one another as Y, U, V and full-size alpha. Chroma rounds up so that an odd
  // last column or row has a sample.
  const size_t chroma_width = (width + 1) / 2, chroma = chroma_width * ((height + 1) / 2);
  auto bytes = FrameBytes::allocate(frame_byte_size_of(width, height, true));
  uint8_t* y_plane = bytes->data();
  uint8_t* u_plane = y_plane + luma;
  uint8_t* v_plane = u_plane + chroma;
  uint8_t* a_plane = v_plane + chroma;
  // Starts as transparent black: luma 16, neutral chroma 128, alpha 0. A clip without a particle
  // returns just this.
  std::fill(y_plane, u_plane, uint8_t{16});
  std::fill(u_plane, a_plane, uint8_t{128});
  std::fill(a_plane, a_plane + luma, uint8_t{0});
  const Selection selection = select_particles(clip, timeline_time);
  tell(selection, drawing);
  if (!clip.particle) return bytes;

  const NativeParticle& p = *clip.particle;
  const RgbColor c0 = parse_hex_color(p.colorStart), c1 = parse_hex_color(p.colorEnd);
  const bool points = p.renderMode == "points";
  const bool additive = p.blendMode == "add";
  for (const ParticleBox& box : selection.boxes) {
    const Particle& particle = selection.candidates[box.particle];
    const double life = std::clamp(particle.age / particle.lifetime, 0.0, 1.0);
    // The colour is blended in RGB over the particle's life and converted once per particle, not
    // per pixel.
    const YuvColor color = to_compositor_yuv(c0.red + (c1.red - c0.red) * life, c0.green + (c1.green - c0.green) * life,
                                            c0.blue + (c1.blue - c0.blue) * life);
    for (uint32_t y = box.top; y <= box.bottom; ++y) {
      for (uint32_t x = box.left; x <= box.right; ++x) {
        // Measured from the pixel's centre in units of the radii, so d is 1 on the edge of the
        // ellipse.
        const double dx = (x + 0.5 - box.px) / box.rx, dy = (y + 0.5 - box.py) / box.ry;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > 1) continue;
        // Points are solid discs; other modes fade linearly from the centre to the edge.
        const double coverage = points ? 1.0 : 1.0 - d;
        const double alpha = std::clamp(coverage * particle.alpha, 0.0, 1.0);
        const size_t at = size_t{y} * width + x;
        const double existing = a_plane[at] / 255.0;
        const double out = additive ? std::min(existing + alpha, 1.0) : (1 - alpha) * existing + alpha;
        // Colour is stored without alpha multiplied in, so the new colour's share is its alpha
        // over the result's. With 0.5 on an existing 0.5, normal blending gives out 0.75 and w
        // 2/3, adding gives 1 and 0.5. On a transparent pixel w is 1, and the old colour vanishes.
        const double w = out > 0 ? alpha / out : 0.0;
        y_plane[at] = clamp_byte(color.y * w + y_plane[at] * (1 - w));
        a_plane[at] = clamp_byte(out * 255);
        // Up to four pixels share one chroma sample, which is blended again for each of them that
        // the particle covers.
        const size_t chroma_at = size_t{y / 2} * chroma_width + x / 2;
        u_plane[chroma_at] = clamp_byte(color.u * w + u_plane[chroma_at] * (1 - w));
        v_plane[chroma_at] = clamp_byte(color.v * w + v_plane[chroma_at] * (1 - w));
      }
    }
  }
  return bytes;
}

}  // namespace qiro
