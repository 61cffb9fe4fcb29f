#pragma once
// The monitor list the front end assigns projection outputs to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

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
