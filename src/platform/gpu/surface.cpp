/*
 * Runs the frame cycle of a surface: configure it, acquire its texture, draw, present. Handles and
 * acquired frames share one SurfaceState, and its backend does the platform's part of each step.
 * Configuring creates a single texture that each later acquire hands out again until the next
 * configuration. The acquired flag ties a present to a preceding successful acquire.
 */
#include <algorithm>
#include <cstdio>

#include "platform/gpu/internal/state.h"
#include "platform/gpu/surface.h"

namespace qiro::gpu {
namespace {

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

SurfaceCapabilities Surface::get_capabilities(const Adapter&) const { return state_->backend->capabilities(); }

std::shared_ptr<HeadlessSurfaceProbe> Surface::headless_probe() const { return state_->probe; }

// All checks come before any change, so a refused configuration leaves the previous one and its
// texture in use.
void Surface::configure(const Device& device, const SurfaceConfiguration& configuration) const {
  auto& d = *device.state();
  if (!d.require_current("configure")) return;
  const SurfaceCapabilities capabilities = state_->backend->capabilities();
  std::string problem;
  if (!contains(capabilities.formats, configuration.format))
    problem = std::string("format ") + texture_format_name(configuration.format) + " is not supported by the surface";
  else if (!contains(capabilities.present_modes, configuration.present_mode)) problem = "unsupported present mode";
  else if (!contains(capabilities.alpha_modes, configuration.alpha_mode)) problem = "unsupported alpha mode";
  else if (configuration.width == 0 || configuration.height == 0) problem = "width and height must be at least 1";
  else if (!has_flag(configuration.usage, TextureUsage::RenderAttachment)) problem = "usage must hold RENDER_ATTACHMENT";
  if (!problem.empty()) {
    d.report("configure surface: " + problem);
    return;
  }
  state_->device = device.state();
  state_->configuration = configuration;
  // A frame acquired before this point can no longer be presented until a new acquire succeeds.
  state_->acquired = false;
  // CopySrc is added to the caller's usage so that the picture can also be copied out of the
  // texture. The previous texture lives on while someone holds a handle to it.
  state_->texture = device.create_texture({"surface texture",
                                           {configuration.width, configuration.height, 1},
                                           1,
                                           1,
                                           TextureDimension::D2,
                                           configuration.format,
                                           configuration.usage | TextureUsage::CopySrc,
                                           {}});
  state_->backend->configured(configuration);
}

AcquireResult Surface::get_current_texture() const {
  if (!state_->configuration || !state_->device) {
    // Reported on no device: the surface was never configured.
    std::fprintf(stderr, "[gpu] validation error: get_current_texture on a surface that is not configured\n");
    return SurfaceError::Lost;
  }
  // On an error the flag is not set and the caller gets the error in place of a frame.
  if (auto error = state_->backend->acquire(*state_->configuration)) return *error;
  state_->acquired = true;
  return SurfaceTexture(state_, state_->texture);
}

// Does nothing without an acquired frame.
void SurfaceTexture::present() {
  if (!surface_ || !surface_->acquired) return;
  // Cleared before the context check, so a second call has no effect and a frame that fails the
  // check is dropped, not kept for another try.
  surface_->acquired = false;
  auto& device = *surface_->device;
  if (!device.require_current("present")) return;
  surface_->backend->present(device, *texture.state());
}

}  // namespace qiro::gpu
