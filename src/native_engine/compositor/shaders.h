#pragma once
// The compositor's WGSL programs.
#include <compare>
#include <cstdint>
#include <string>

namespace qiro::compositor {

// "Compositor YUV Shader": BT.709 limited-range Y, U, V planes to
// premultiplied RGBA, faded by the clip's opacity.
extern const char* const kCompositorYuvShader;
// "Compositor YUVA Shader": the same with an alpha plane, straight or
// premultiplied.
extern const char* const kCompositorYuvaShader;

// Which fades a warp program computes. A blend or an edge whose gamma is
// below 0 gives a constant 1 in the full program; a program that leaves it
// out draws the same pixels with less work per fragment.
struct WarpFades {
  bool surface = true;          // the surface's blend
  uint8_t surface_edges = 0xF;  // bit i: edge i (left, right, top, bottom)
  bool output = true;           // the output's blend
  uint8_t output_edges = 0xF;
  auto operator<=>(const WarpFades&) const = default;
};

struct WarpProgram {
  WarpFades fades;
  // For draws of the first surface onto the pass's opaque black, whose
  // triangles do not overlap: its pipeline does not blend.
  bool onto_black = false;
  auto operator<=>(const WarpProgram&) const = default;
};

// "Shader": a sequence texture warped onto the output, faded by the given
// edges of its surface and of the output. WarpProgram{} is the full program,
// each fade switched off only by its gamma.
std::string surface_shader(const WarpProgram& program);

}  // namespace qiro::compositor
