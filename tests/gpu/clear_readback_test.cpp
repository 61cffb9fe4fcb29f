/*
 * Clears or writes small textures, copies them back to the CPU and compares the bytes, which
 * checks channel order, row padding and upload layout together. The tests use the device, queue
 * and scope that the GpuTest fixture sets up, and read through its read_back. The last two provoke
 * errors on purpose, then empty the device handle because the fixture's tear-down expects a count
 * of zero.
 */
#include "tests/gpu/gpu_fixture.h"

namespace qiro::gpu::testing {
namespace {

class ClearReadbackTest : public GpuTest {
 protected:
  void clear(const Texture& texture, Color color) {
    CommandEncoder encoder = device.create_command_encoder({"clear encoder"});
    {
      // The inner scope destroys the pass before finish() is called on the encoder that recorded
      // it.
      RenderPass pass = encoder.begin_render_pass(
          {"clear pass", {{texture.create_view(), std::nullopt, {LoadOp::clear_to(color), StoreOp::Store}}}});
    }
    queue.submit({encoder.finish()});
  }
};

TEST_F(ClearReadbackTest, ClearColourComesBackInTheFormatsByteOrder) {
  struct Case {
    TextureFormat format;
    std::vector<int> expected;
  };
  const Color color{1.0, 0.5, 0.0, 1.0};
  // 0.5 times 255 is 127.5, so 127 or 128 may come back; near_pixel's tolerance of 2 accepts both.
  for (const Case& c : {Case{TextureFormat::Rgba8Unorm, {255, 128, 0, 255}},
                        Case{TextureFormat::Bgra8Unorm, {0, 128, 255, 255}}}) {
    SCOPED_TRACE(texture_format_name(c.format));
    Texture texture = make_texture(c.format, 67, 5, TextureUsage::RenderAttachment | TextureUsage::CopySrc);
    clear(texture, color);
    const auto pixels = read_back(texture);
    // 67 x 5 pixels of 4 bytes make 1340. The fatal check also stops the test before an empty
    // result is indexed.
    ASSERT_EQ(pixels.size(), 67u * 5 * 4);
    EXPECT_TRUE(near_pixel(&pixels[0], c.expected));
    EXPECT_TRUE(near_pixel(&pixels[pixels.size() - 4], c.expected));
  }
}

TEST_F(ClearReadbackTest, OddWidthR8PlaneRoundTripsRowByRow) {
  const uint32_t width = 7, height = 3;
  std::vector<uint8_t> plane(width * height);
  // The largest value is 20 * 11 = 220, so no byte wraps and all 21 differ, which makes a shifted
  // or swapped row show.
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 11);
  Texture texture = make_texture(TextureFormat::R8Unorm, width, height,
                                 TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::TextureBinding);
  queue.write_texture({texture}, plane, {0, width, height}, {width, height, 1});
  EXPECT_EQ(read_back(texture), plane);
}

TEST_F(ClearReadbackTest, BgraWritesAndReadsBackAsBgra) {
  const std::vector<uint8_t> bgra = {10, 20, 30, 40, 50, 60, 70, 80};
  Texture texture = make_texture(TextureFormat::Bgra8Unorm, 2, 1, TextureUsage::CopyDst | TextureUsage::CopySrc);
  queue.write_texture({texture}, bgra, {0, 8, 1}, {2, 1, 1});
  EXPECT_EQ(read_back(texture), bgra);
}

TEST_F(ClearReadbackTest, MisuseIsReportedNotThrown) {
  Texture texture = make_texture(TextureFormat::Rgba8Unorm, 4, 4, TextureUsage::RenderAttachment);
  Buffer buffer = device.create_buffer({"b", 4096, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  CommandEncoder encoder = device.create_command_encoder({"bad copy"});
  encoder.copy_texture_to_buffer({texture}, {buffer, {0, 16, 4}}, {4, 4, 1});  // no COPY_SRC, pitch 16
  queue.submit({encoder.finish()});
  const std::vector<uint8_t> short_data(3);
  Texture plane = make_texture(TextureFormat::R8Unorm, 2, 2, TextureUsage::CopyDst);
  queue.write_texture({plane}, short_data, {0, 2, 2}, {2, 2, 1});  // 4 bytes needed
  EXPECT_EQ(validation_errors(), 3u);  // the copy, the invalid command buffer, the short write
  const auto text = device.validation_report().last_message;
  EXPECT_NE(text.find("shorter"), std::string::npos) << text;
  device = Device();  // leave the count out of the tear-down check
}

TEST_F(ClearReadbackTest, CallsWithoutAContextScopeAreReported) {
  scope.reset();
  Texture texture = make_texture(TextureFormat::Rgba8Unorm, 4, 4, TextureUsage::RenderAttachment);
  EXPECT_FALSE(texture.valid());
  EXPECT_EQ(validation_errors(), 1u);
  // The new scope is built while device still holds the real handle; only then is device emptied.
  scope = std::make_unique<ContextScope>(device);
  device = Device();
}

}  // namespace
}  // namespace qiro::gpu::testing
