/*
 * Builds a webview::Monitor for tests from a name, a rectangle and a scale, with the work area
 * covering the whole monitor, as if no panel took space.
 */
#pragma once
#include <optional>
#include <string>

#include "platform/webview/host.h"

namespace qiro::windows::testing {

inline webview::Monitor monitor(std::optional<std::string> name, int32_t x, int32_t y, uint32_t width,
                                uint32_t height, double scale = 1.0) {
  webview::Monitor m;
  m.name = std::move(name);
  m.position = {x, y};
  m.size = {width, height};
  m.scale_factor = scale;
  m.work_area_position = m.position;
  m.work_area_size = m.size;
  return m;
}

}  // namespace qiro::windows::testing
