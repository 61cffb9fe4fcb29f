// One textured-quad pipeline through the WGSL translator: orientation,
// sampling, blending and write masks on real read-backs.
#include <cstring>

#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/textured_quad_shader.h"

namespace qiro::gpu::testing {
namespace {

// Four packed floats, 16 bytes in all: position at offset 0, texture coordinates at offset 8. The
// vertex layout in pipeline() repeats these offsets as plain numbers, so a reordered or added
// field has to be changed in both places.
struct QuadVertex {
  float x, y, u, v;
};

// Tests take textures from image() and target(), the state under test from pipeline(), render with
// draw() and check the bytes of read_back(). One bind group layout serves both pipeline() and
// draw(), which keeps the bind group compatible with the pipeline.
class TexturedQuadTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    layout = device.create_bind_group_layout(
        {"quad layout",
         {{0, ShaderStage::Fragment, TextureBindingLayout{}, std::nullopt, std::nullopt},
          {1, ShaderStage::Fragment, std::nullopt, SamplerBindingLayout{}, std::nullopt}}});
    module = device.create_shader_module({"quad shader", kTexturedQuadShader});
  }

  // Without a blend state the fragment colour replaces the target's. The format has to be that of
  // the texture later given to draw().
  RenderPipeline pipeline(TextureFormat format, std::optional<BlendState> blend, ColorWrite mask = ColorWrite::All) {
    PipelineLayout pipeline_layout = device.create_pipeline_layout({"quad pipeline layout", {layout}});
    VertexBufferLayout buffer{sizeof(QuadVertex), VertexStepMode::Vertex,
                              {{VertexFormat::Float32x2, 0, 0}, {VertexFormat::Float32x2, 8, 1}}};
    return device.create_render_pipeline({"quad pipeline", pipeline_layout, {module, "vs_main", {buffer}}, {}, {},
                                          FragmentState{module, "fs_main", {{format, blend, mask}}}, std::nullopt});
  }

  // rgba holds width * height * 4 bytes, top row first and without padding: a 2 by 2 image takes
  // 16 bytes in rows of 8.
  Texture image(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    Texture texture = make_texture(TextureFormat::Rgba8Unorm, width, height,
                                   TextureUsage::CopyDst | TextureUsage::TextureBinding);
    queue.write_texture({texture}, rgba, {0, width * 4, height}, {width, height, 1});
    return texture;
  }

  // The address mode stays at the descriptor's default, which the clamping test depends on.
  Sampler sampler(FilterMode filter) {
    SamplerDescriptor d;
    d.mag_filter = d.min_filter = filter;
    return device.create_sampler(d);
  }

  // Draws a quad with corners at clip (x0, y0) top-left to (x1, y1) bottom-right.
  void draw(const Texture& target, const RenderPipeline& pipe, const Texture& source, const Sampler& s,
            std::array<float, 4> rect, std::array<float, 4> uv = {0, 0, 1, 1},
            std::optional<Color> clear = Color{0, 0, 0, 0}) {
    const auto [x0, y0, x1, y1] = rect;
    const auto [u0, v0, u1, v1] = uv;
    // Clip space y points up while v runs down the image, so an upright quad passes y0 above y1,
    // as in {-1, 1, 1, -1}. The two triangles share the edge from top right to bottom left.
    const QuadVertex vertices[6] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                                    {x0, y1, u0, v1}, {x1, y0, u1, v0}, {x1, y1, u1, v1}};
    Buffer buffer = device.create_buffer_init(
        {"quad vertices", {reinterpret_cast<const uint8_t*>(vertices), sizeof vertices}, BufferUsage::Vertex});
    BindGroup group = device.create_bind_group({"quad group", layout, {{0, source.create_view()}, {1, s}}});
    CommandEncoder encoder = device.create_command_encoder({"quad encoder"});
    {
      // Passing std::nullopt for clear keeps what an earlier draw left, which a blend over it
      // needs. The inner block destroys the pass before finish() is called on its encoder.
      RenderPass pass = encoder.begin_render_pass(
          {"quad pass",
           {{target.create_view(), std::nullopt, {clear ? LoadOp::clear_to(*clear) : LoadOp::load(), StoreOp::Store}}}});
      pass.set_pipeline(pipe);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, buffer);
      pass.draw(0, 6);
    }
    queue.submit({encoder.finish()});
  }

  Texture target(TextureFormat format = TextureFormat::Rgba8Unorm, uint32_t w = 64, uint32_t h = 36) {
    return make_texture(format, w, h, TextureUsage::RenderAttachment | TextureUsage::CopySrc);
  }

  // Expects four bytes per pixel and no row padding, and does not check the range. For width 64,
  // pixel (31, 17) starts at byte (17 * 64 + 31) * 4 = 4476.
  const uint8_t* at(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
  }

  BindGroupLayout layout;
  ShaderModule module;
};

const std::vector<uint8_t> kRedGreenBlueWhite = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

TEST_F(TexturedQuadTest, QuadInTheTopLeftLandsInTheTopRowsAndTextureRowZeroIsTop) {
  Texture out = target();
  Texture source = image(2, 2, kRedGreenBlueWhite);
  // On the 64 by 36 target this covers columns 0 to 31 and rows 0 to 17, so the first four pixels
  // checked are the quad's own corners.
  draw(out, pipeline(TextureFormat::Rgba8Unorm, std::nullopt), source, sampler(FilterMode::Nearest), {-1, 1, 0, 0});
  const auto pixels = read_back(out);
  EXPECT_TRUE(near_pixel(at(pixels, 64, 0, 0), {255, 0, 0, 255}));     // texel (0, 0)
  EXPECT_TRUE(near_pixel(at(pixels, 64, 31, 0), {0, 255, 0, 255}));    // texel (1, 0)
  EXPECT_TRUE(near_pixel(at(pixels, 64, 0, 17), {0, 0, 255, 255}));    // texel (0, 1)
  EXPECT_TRUE(near_pixel(at(pixels, 64, 31, 17), {255, 255, 255, 255}));
  EXPECT_TRUE(near_pixel(at(pixels, 64, 40, 30), {0, 0, 0, 0}));       // outside the quad
}

TEST_F(TexturedQuadTest, NearestKeepsTexelsLinearBlendsThemAndClampHoldsTheEdge) {
  const std::vector<uint8_t> black_white = {0, 0, 0, 255, 255, 255, 255, 255};
  Texture source = image(2, 1, black_white);
  auto pipe = pipeline(TextureFormat::Rgba8Unorm, std::nullopt);
  Texture out = target();
  // u from -1 to 2: clamping repeats the edge texels beyond 0..1.
  draw(out, pipe, source, sampler(FilterMode::Linear), {-1, 1, 1, -1}, {-1, 0, 2, 1});
  auto pixels = read_back(out);
  // Column 2 has u = -1 + 3 * 2.5 / 64 = -0.883 and column 61 has u = 1.883, both outside the
  // image. A repeating sampler would give greys here.
  EXPECT_TRUE(near_pixel(at(pixels, 64, 2, 10), {0, 0, 0, 255}));
  EXPECT_TRUE(near_pixel(at(pixels, 64, 61, 10), {255, 255, 255, 255}));
  // Pixel centre 32.5 of 64 maps to u = 0.5234, texel position 0.547: a mix of both.
  EXPECT_TRUE(near_pixel(at(pixels, 64, 32, 10), {139, 139, 139, 255}));
  draw(out, pipe, source, sampler(FilterMode::Nearest), {-1, 1, 1, -1}, {-1, 0, 2, 1});
  pixels = read_back(out);
  // Column 31 has u = 0.477, near the border between the texels, where linear filtering would give
  // a grey; nearest must give one texel unchanged.
  const int middle = at(pixels, 64, 31, 10)[0];
  EXPECT_TRUE(middle == 0 || middle == 255) << middle;
}

TEST_F(TexturedQuadTest, PremultipliedOverBlendAndWriteMask) {
  const std::vector<uint8_t> half_red = {128, 0, 0, 128};
  Texture source = image(1, 1, half_red);
  Texture out = target();
  auto over = pipeline(TextureFormat::Rgba8Unorm, BlendState::premultiplied_alpha_blending());
  Texture blue = image(1, 1, {0, 0, 255, 255});
  draw(out, pipeline(TextureFormat::Rgba8Unorm, std::nullopt), blue, sampler(FilterMode::Nearest), {-1, 1, 1, -1});
  draw(out, over, source, sampler(FilterMode::Nearest), {-1, 1, 1, -1}, {0, 0, 1, 1}, std::nullopt);
  auto pixels = read_back(out);
  // The target is scaled by 1 - 128/255 before the source is added: blue 255 * 127/255 = 127,
  // alpha 128 + 127 = 255. Multiplying the source by its alpha again would leave red near 64.
  EXPECT_TRUE(near_pixel(at(pixels, 64, 5, 5), {128, 0, 127, 255}));
  // A clear ignores the write mask; the draw then leaves green alone.
  auto red_only = pipeline(TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::Red | ColorWrite::Alpha);
  draw(out, red_only, blue, sampler(FilterMode::Nearest), {-1, 1, 1, -1}, {0, 0, 1, 1}, Color{0, 1, 0, 1});
  pixels = read_back(out);
  EXPECT_TRUE(near_pixel(at(pixels, 64, 5, 5), {0, 255, 0, 255}));
}

TEST_F(TexturedQuadTest, BgraTargetReadsBackAsBgra) {
  Texture out = target(TextureFormat::Bgra8Unorm);
  Texture source = image(1, 1, {255, 0, 0, 255});
  draw(out, pipeline(TextureFormat::Bgra8Unorm, std::nullopt), source, sampler(FilterMode::Nearest), {-1, 1, 1, -1});
  const auto pixels = read_back(out);
  // Red lands in the third byte: the shader still outputs red first, and the format alone decides
  // the order in memory.
  EXPECT_TRUE(near_pixel(at(pixels, 64, 3, 3), {0, 0, 255, 255}));
}

TEST_F(TexturedQuadTest, PipelineForAnotherFormatIsReportedAtTheDraw) {
  Texture out = target(TextureFormat::Bgra8Unorm);
  Texture source = image(1, 1, {255, 0, 0, 255});
  draw(out, pipeline(TextureFormat::Rgba8Unorm, std::nullopt), source, sampler(FilterMode::Nearest), {-1, 1, 1, -1});
  EXPECT_EQ(validation_errors(), 1u);
  device = Device();
}

}  // namespace
}  // namespace qiro::gpu::testing
