/*
 * Converts the host's monitor records into display entries and their JSON form. get_displays asks
 * for the primary monitor and then the list, and each entry is marked by comparing its monitor
 * with that primary.
 */
#include "lib/windows/display_info.h"

#include "lib/windows/display_key.h"

namespace qiro::windows {

// An ordered_json keeps insertion order, so the order of these assignments is the order of the
// keys in the output.
nlohmann::ordered_json to_ordered_json(const DisplayInfo& display) {
  nlohmann::ordered_json json;
  json["id"] = display.id;
  json["name"] = display.name;
  json["width"] = display.width;
  json["height"] = display.height;
  json["x"] = display.x;
  json["y"] = display.y;
  json["scaleFactor"] = display.scale_factor;
  json["isPrimary"] = display.is_primary;
  return json;
}

bool same_monitor(const webview::Monitor& a, const webview::Monitor& b) {
  return a.name == b.name && a.position.x == b.position.x && a.position.y == b.position.y &&
         a.size.width == b.size.width && a.size.height == b.size.height;
}

DisplayInfo display_info_from_monitor(size_t index, const webview::Monitor& monitor,
                                      const std::optional<webview::Monitor>& primary) {
  DisplayInfo info;
  // The id comes from position and size alone, so a moved monitor or a changed resolution gets a
  // new id.
  info.id = format_display_key(monitor.position.x, monitor.position.y, monitor.size.width,
                               monitor.size.height);
  // An unnamed monitor is numbered from 1: index 0 gives "Display 1".
  info.name = monitor.name.value_or("Display " + std::to_string(index + 1));
  info.width = monitor.size.width;
  info.height = monitor.size.height;
  info.x = monitor.position.x;
  info.y = monitor.position.y;
  info.scale_factor = monitor.scale_factor;
  // Without a known primary no entry is marked.
  info.is_primary = primary.has_value() && same_monitor(*primary, monitor);
  return info;
}

Result<std::vector<DisplayInfo>> get_displays(webview::Host& host) {
  const std::optional<webview::Monitor> primary = host.primary_monitor();
  // A failed list ends the call, while a missing primary does not.
  auto monitors = host.available_monitors();
  if (!monitors.ok()) return make_error(monitors.error());
  std::vector<DisplayInfo> displays;
  displays.reserve(monitors->size());
  for (size_t i = 0; i < monitors->size(); ++i) {
    displays.push_back(display_info_from_monitor(i, (*monitors)[i], primary));
  }
  return displays;
}

}  // namespace qiro::windows
