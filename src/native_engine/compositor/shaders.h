#pragma once
// The compositor's three WGSL programs.
namespace qiro::compositor {

// "Compositor YUV Shader": BT.709 limited-range Y, U, V planes to
// premultiplied RGBA, faded by the clip's opacity.
extern const char* const kCompositorYuvShader;
// "Compositor YUVA Shader": the same with an alpha plane, straight or
// premultiplied.
extern const char* const kCompositorYuvaShader;
// "Shader": a sequence texture warped onto the output, its surface's and
// the output's edges feathered.
extern const char* const kSurfaceShader;

}  // namespace qiro::compositor
