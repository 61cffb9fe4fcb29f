#pragma once
// Clips of flat colour bands made with the ffmpeg program, in every way a
// source describes its colours (or does not), and what ffmpeg itself
// decodes them to.
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace colour_clips {

struct Rgb {
  int r, g, b;
};

// Primaries, secondaries, white, greys, black and a skin tone, as vertical
// bands of equal width from left to right.
inline constexpr std::array<Rgb, 11> kBands = {{{255, 0, 0},
                                                {0, 255, 0},
                                                {0, 0, 255},
                                                {255, 255, 0},
                                                {0, 255, 255},
                                                {255, 0, 255},
                                                {255, 255, 255},
                                                {128, 128, 128},
                                                {64, 64, 64},
                                                {0, 0, 0},
                                                {224, 172, 104}}};

// 32 pixels a band: standard definition by its size.
inline constexpr int kSdWidth = 352, kSdHeight = 200;
// 128 pixels a band: high definition by its size.
inline constexpr int kHdWidth = 1408, kHdHeight = 792;

struct ClipSpec {
  const char* name;
  int width, height;
  // The encoder's arguments after the input (the output file follows).
  std::vector<std::string> encode;
  bool alpha = false;
  // The scale filter options that make ffmpeg read an undeclared clip by the
  // size rule; empty where the clip declares its colours or is RGB.
  std::string undeclared_reading;
};

inline void PrintTo(const ClipSpec& spec, std::ostream* out) { *out << spec.name; }

// A few frames of the bands at the clip's size, made once per test program
// in a temporary folder.
std::filesystem::path make_clip(const ClipSpec& spec, const std::string& extension = "mov");

// ffmpeg's RGB decode of the first frame (rows top first, 3 bytes a pixel),
// read with the options given (none: ffmpeg's own reading of the file).
std::vector<uint8_t> ffmpeg_rgb(const std::filesystem::path& clip, int width, int height,
                                const std::string& reading = "");

// The colour of band `band` of an RGB picture of the size: the mean of its
// middle half.
Rgb band_colour(const std::vector<uint8_t>& rgb, int width, int height, size_t band, int bytes_per_pixel = 3);

// The largest difference over the three channels.
int largest_difference(const Rgb& a, const Rgb& b);

std::string text_of(const Rgb& c);

// ffprobe's value of a stream entry of the first video stream ("color_space", ...).
std::string probed_entry(const std::filesystem::path& file, const std::string& entry);

}  // namespace colour_clips
