/*
 * Sets up an instance, adapter, device and queue for each GPU test, and fails a test that leaves
 * validation errors uncounted for. Tests create textures with make_texture, submit work on the
 * shared queue, and get the pixels back through read_back, which near_pixel can then compare
 * within a tolerance.
 */
#pragma once
// A surfaceless device with its context current for the test's life, and
// read-back of textures through the layer's own copy and map path.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/gpu/command_encoder.h"
#include "platform/gpu/device.h"

namespace qiro::gpu::testing {

class GpuTest : public ::testing::Test {
 protected:
  // Each fatal assertion returns at once, so a failed step leaves the later members empty;
  // TearDown still runs and has to cope with that.
  void SetUp() override {
    auto created = Instance::create({});
    ASSERT_TRUE(created.ok()) << created.error();
    instance.emplace(std::move(created.value()));
    auto adapter = instance->request_adapter({PowerPreference::HighPerformance, false, nullptr});
    ASSERT_TRUE(adapter.has_value());
    auto pair = adapter->request_device({"test device"});
    ASSERT_TRUE(pair.ok()) << pair.error();
    device = pair->first;
    queue = pair->second;
    scope = std::make_unique<ContextScope>(device);
  }

  void TearDown() override {
    // An empty device has no report to check: set-up failed, or the test replaced the handle after
    // causing errors itself.
    if (device.state()) {
      EXPECT_EQ(device.validation_report().count, 0u) << device.validation_report().last_message;
    }
    scope.reset();
  }

  uint64_t validation_errors() const { return device.validation_report().count; }

  Texture make_texture(TextureFormat format, uint32_t width, uint32_t height, TextureUsage usage,
                       const std::string& label = "test texture") const {
    return device.create_texture({label, {width, height, 1}, 1, 1, TextureDimension::D2, format, usage, {}});
  }

  // Tight rows, top row first, in the texture format's byte order.
  std::vector<uint8_t> read_back(const Texture& texture) const {
    // Any format other than R8Unorm is taken as 4 bytes a pixel, so a test with another size needs
    // a new case here.
    const uint32_t bytes_per_pixel = texture.format() == TextureFormat::R8Unorm ? 1 : 4;
    const uint32_t row = texture.width() * bytes_per_pixel;
    // Rounds the row up to the copy alignment: if that is 256, a 268-byte row gets a pitch of 512.
    const uint32_t pitch = (row + kCopyBytesPerRowAlignment - 1) / kCopyBytesPerRowAlignment * kCopyBytesPerRowAlignment;
    Buffer buffer = device.create_buffer(
        {"read-back", uint64_t{pitch} * texture.height(), BufferUsage::MapRead | BufferUsage::CopyDst, false});
    CommandEncoder encoder = device.create_command_encoder({"read-back encoder"});
    encoder.copy_texture_to_buffer({texture, 0, {}, TextureAspect::All}, {buffer, {0, pitch, texture.height()}},
                                   {texture.width(), texture.height(), 1});
    queue.submit({encoder.finish()});
    bool mapped = false;
    buffer.map_async(MapMode::Read, [&](BufferMapResult result) { mapped = result == BufferMapResult::Success; });
    // The callback writes to the local mapped by reference, so it has to run here, before the flag
    // is read. If mapping fails, the caller gets an empty vector.
    device.poll(true);
    std::vector<uint8_t> pixels;
    if (!mapped) return pixels;
    auto range = buffer.mapped_range();
    // Copies only the row's own bytes and drops the padding: with a pitch of 512, row 1 starts at
    // byte 512 and gives 268 bytes.
    for (uint32_t y = 0; y < texture.height(); ++y)
      pixels.insert(pixels.end(), range.begin() + uint64_t{pitch} * y, range.begin() + uint64_t{pitch} * y + row);
    buffer.unmap();
    return pixels;
  }

  // Members are destroyed in reverse order, so the instance outlives the device, queue and scope.
  std::optional<Instance> instance;
  Device device;
  Queue queue;
  std::unique_ptr<ContextScope> scope;
};

// Channel values within 2/255 of the expected ones.
inline ::testing::AssertionResult near_pixel(const uint8_t* actual, std::vector<int> expected, int tolerance = 2) {
  // The length of expected sets how many bytes are read, so actual must point to at least that
  // many.
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::abs(int{actual[i]} - expected[i]) > tolerance) {
      auto result = ::testing::AssertionFailure() << "channel " << i << ": got (";
      for (size_t k = 0; k < expected.size(); ++k) result << int{actual[k]} << (k + 1 < expected.size() ? ", " : "");
      result << "), wanted (";
      for (size_t k = 0; k < expected.size(); ++k) result << expected[k] << (k + 1 < expected.size() ? ", " : "");
      return result << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qiro::gpu::testing
