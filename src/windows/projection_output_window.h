#pragma once
// Opening one full-screen output window per monitor. The monitor is chosen
// off the main thread; the window work is posted to the main thread and its
// outcome comes back over a one-shot channel, so no thread waits meanwhile.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/oneshot.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

struct ProjectionOutputWindowInfo {
  std::string label;
  std::string display_id;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  double scale_factor = 1.0;
};

nlohmann::ordered_json to_ordered_json(const ProjectionOutputWindowInfo& info);

// The first monitor whose key equals display_id, else the first monitor;
// none only for an empty list.
std::optional<size_t> choose_output_monitor(const std::vector<webview::Monitor>& monitors,
                                            const std::optional<std::string>& display_id);

// "index.html?window=projection-output&displayId=" and the encoded key.
std::string projection_output_url(const std::string& display_key);

webview::WindowOptions projection_output_window_options(const std::string& label,
                                                        const std::string& display_key,
                                                        const webview::Monitor& monitor);

// Asynchronous command, called off the main thread. The answer arrives once
// the main thread has done the window work.
oneshot::Receiver<Result<ProjectionOutputWindowInfo>> open_projection_output_window(
    webview::Host& host, const std::optional<std::string>& display_id,
    const std::optional<bool>& defer_visibility_until_native_present);

}  // namespace qiro::windows
