#pragma once
// The monitors: the list the front end assigns projection outputs to, and
// the display keys that name a monitor by its rectangle. Output windows are
// named after the key; the engine derives an output's window label with the
// same rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

inline constexpr std::string_view kProjectionOutputPrefix = "projection-output";

// "x:y:widthxheight" in physical pixels, e.g. "-1920:0:1920x1080".
std::string format_display_key(int32_t x, int32_t y, uint32_t width, uint32_t height);

// Keeps ASCII letters and digits; every other character (a whole UTF-8
// sequence counts as one) becomes a single "-".
std::string sanitize_label(std::string_view text);

// "projection-output-" followed by the sanitized key.
std::string format_projection_label(std::string_view display_key);

// An output window's label begins with "projection-output" (17 characters or more).
bool is_projection_output_label(std::string_view label);

// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX.
std::string percent_encode_display_key(std::string_view key);

struct DisplayInfo {
  std::string id;  // display key
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  double scale_factor = 1.0;
  bool is_primary = false;
};

nlohmann::ordered_json to_ordered_json(const DisplayInfo& display);

// True when both records describe the same monitor: the same name (connector
// names are unique per monitor) and the same rectangle. A model name that two
// identical monitors share is therefore not enough.
bool same_monitor(const webview::Monitor& a, const webview::Monitor& b);

// index is the monitor's 0-based place in the enumeration.
DisplayInfo display_info_from_monitor(size_t index, const webview::Monitor& monitor,
                                      const std::optional<webview::Monitor>& primary);

// Every monitor in enumeration order; queried afresh on each call.
Result<std::vector<DisplayInfo>> get_displays(webview::Host& host);

}  // namespace qiro::windows
