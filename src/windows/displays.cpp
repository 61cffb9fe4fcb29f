/*
 * Turns the host's monitors into records for the front end and derives the texts that identify
 * them. A monitor's rectangle becomes its display key, which serves as the record's id; from a key
 * come the window label, with awkward characters flattened to dashes, and a percent-encoded form.
 * Nothing is cached, so a key changes when its monitor is moved or resized.
 */
#include "windows/displays.h"

namespace qiro::windows {
namespace {

bool is_ascii_alphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Continuation bytes have the top bits 10, which is the range 0x80 to 0xBF.
bool is_utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string format_display_key(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  return std::to_string(x) + ":" + std::to_string(y) + ":" + std::to_string(width) + "x" +
         std::to_string(height);
}

std::string sanitize_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    ++i;
    if (is_ascii_alphanumeric(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('-');
    // A lead byte takes its continuation bytes with it: "é" is C3 A9 and gives one dash, not two.
    // A stray continuation byte gets a dash of its own.
    if (c >= 0xC0) {
      while (i < text.size() && is_utf8_continuation(static_cast<unsigned char>(text[i]))) ++i;
    }
  }
  return out;
}

std::string format_projection_label(std::string_view display_key) {
  // The key "-1920:0:1920x1080" gives "projection-output--1920-0-1920x1080"; the double dash is
  // the separator followed by the minus sign.
  return std::string(kProjectionOutputPrefix) + "-" + sanitize_label(display_key);
}

bool is_projection_output_label(std::string_view label) {
  return label.starts_with(kProjectionOutputPrefix);
}

std::string percent_encode_display_key(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size());
  for (const char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first, then the low half: a colon is 0x3A and becomes %3A.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

nlohmann::ordered_json to_ordered_json(const DisplayInfo& display) {
  // The ordered variant keeps the fields in the order they are set here; the plain json type would
  // sort them by name.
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
  info.id = format_display_key(monitor.position.x, monitor.position.y, monitor.size.width,
                               monitor.size.height);
  // A nameless monitor is numbered from one, so index 0 becomes "Display 1".
  info.name = monitor.name.value_or("Display " + std::to_string(index + 1));
  info.width = monitor.size.width;
  info.height = monitor.size.height;
  info.x = monitor.position.x;
  info.y = monitor.position.y;
  info.scale_factor = monitor.scale_factor;
  info.is_primary = primary.has_value() && same_monitor(*primary, monitor);
  return info;
}

Result<std::vector<DisplayInfo>> get_displays(webview::Host& host) {
  // Without a primary monitor the list is still given, with no entry marked as primary.
  const std::optional<webview::Monitor> primary = host.primary_monitor();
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
