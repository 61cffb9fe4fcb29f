#include "windows/main_window.h"

#include <algorithm>
#include <cmath>

namespace qiro::windows {
namespace {

// Centres on the work area of the window's monitor with the size just asked
// for: a mapped window may not have taken that size yet, and centring by its
// old size would put it off centre.
Result<void> center_with_size(webview::Window& window, webview::LogicalSize size) {
  const auto monitor = window.current_monitor();
  if (!monitor || monitor->work_area_size.width == 0) return window.center();
  const double scale = window.scale_factor() > 0 ? window.scale_factor() : 1.0;
  const auto width = static_cast<int64_t>(std::lround(size.width * scale));
  const auto height = static_cast<int64_t>(std::lround(size.height * scale));
  const auto& area_position = monitor->work_area_position;
  const auto& area_size = monitor->work_area_size;
  const webview::PhysicalPosition centred{
      static_cast<int32_t>(area_position.x + (static_cast<int64_t>(area_size.width) - width) / 2),
      static_cast<int32_t>(area_position.y + (static_cast<int64_t>(area_size.height) - height) / 2)};
  return window.set_position(centred);
}

// The working size, made smaller where the monitor's work area is (a 1366 x 768
// screen under a panel): a window taller than the screen hides its bottom.
webview::LogicalSize fitted_size(webview::Window& window) {
  const auto monitor = window.current_monitor();
  if (!monitor || monitor->work_area_size.width == 0 || monitor->work_area_size.height == 0) return kMainWindowWorkingSize;
  const double scale = window.scale_factor() > 0 ? window.scale_factor() : 1.0;
  return {std::min(kMainWindowWorkingSize.width, std::floor(monitor->work_area_size.width / scale)),
          std::min(kMainWindowWorkingSize.height, std::floor(monitor->work_area_size.height / scale))};
}

}  // namespace

Result<std::monostate> restore_main_window(webview::Host& host) {
  auto window = host.find_window("main");
  if (!window) return make_error("main application window is not available");
  const auto size = fitted_size(*window);
  if (auto r = window->set_logical_size(size); !r.ok()) return make_error(r.error());
  if (auto r = center_with_size(*window, size); !r.ok()) return make_error(r.error());
  return std::monostate{};
}

}  // namespace qiro::windows
