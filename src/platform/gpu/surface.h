#pragma once
// Presentable surfaces: an X11 window, or a headless surface whose
// capabilities and acquire outcomes are set by its owner and whose presented
// pictures can be read.
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/gpu/device.h"

namespace qiro::gpu {

struct SurfaceState;

class SurfaceTexture {
 public:
  SurfaceTexture(std::shared_ptr<SurfaceState> surface, Texture texture)
      : surface_(std::move(surface)), texture(std::move(texture)) {}
  void present();

 private:
  std::shared_ptr<SurfaceState> surface_;

 public:
  Texture texture;
};

using AcquireResult = std::variant<SurfaceTexture, SurfaceError>;

// What a headless surface was asked to do, and what it will answer.
struct HeadlessSurfaceProbe {
  HeadlessSurfaceOptions options;
  // Outcomes for the next acquires, first one first; success when empty.
  std::vector<SurfaceError> next_acquire_errors;
  uint64_t configure_count = 0;
  uint64_t acquire_count = 0;
  uint64_t present_count = 0;
  std::optional<SurfaceConfiguration> configuration;
  // The last presented picture, top row first, in the configured format's
  // byte order, width x height x 4 bytes.
  std::vector<uint8_t> presented_pixels;
};

class Surface {
 public:
  Surface() = default;
  explicit Surface(std::shared_ptr<SurfaceState> state) : state_(std::move(state)) {}

  SurfaceCapabilities get_capabilities(const Adapter& adapter) const;
  void configure(const Device& device, const SurfaceConfiguration& configuration) const;
  AcquireResult get_current_texture() const;

  // Set for headless surfaces only.
  std::shared_ptr<HeadlessSurfaceProbe> headless_probe() const;
  const std::shared_ptr<SurfaceState>& state() const { return state_; }

 private:
  std::shared_ptr<SurfaceState> state_;
};

}  // namespace qiro::gpu
