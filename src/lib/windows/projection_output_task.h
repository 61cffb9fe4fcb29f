#pragma once
// The main-thread half of opening an output window: find or build the window
// and put it full screen on its monitor.
#include <string>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

struct ProjectionOutputWindowTask {
  std::string label;
  std::string display_key;
  webview::Monitor monitor;
  bool defer_visibility = false;
};

// Runs on the main thread. A failed step leaves the window as far as it got;
// the next request for the monitor starts again from the lookup.
Result<void> run_projection_output_window_task(webview::Host& host,
                                               const ProjectionOutputWindowTask& task);

}  // namespace qiro::windows
