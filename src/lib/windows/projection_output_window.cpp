/*
 * Opens an output window in two halves. The calling thread picks a monitor, derives key and label
 * from its rectangle and posts the window work to the host; it then waits for the outcome through
 * a promise and a future. The same key goes into the label and the page address and comes back as
 * the display id, so a caller can ask for that monitor again. The caller blocks until the posted
 * work has run or been dropped, so it must not be holding up the thread that runs it.
 */
#include "lib/windows/projection_output_window.h"

#include <future>
#include <memory>

#include "lib/windows/console_line.h"
#include "lib/windows/display_key.h"
#include "lib/windows/log_format.h"
#include "lib/windows/projection_output_task.h"

namespace qiro::windows {
namespace {

std::string key_of(const webview::Monitor& m) {
  return format_display_key(m.position.x, m.position.y, m.size.width, m.size.height);
}

}  // namespace

nlohmann::ordered_json to_ordered_json(const ProjectionOutputWindowInfo& info) {
  nlohmann::ordered_json json;
  json["label"] = info.label;
  json["displayId"] = info.display_id;
  json["width"] = info.width;
  json["height"] = info.height;
  json["x"] = info.x;
  json["y"] = info.y;
  json["scaleFactor"] = info.scale_factor;
  return json;
}

// The result is an index into monitors. An id that matches no key, for instance after a resolution
// change, falls through to the first monitor instead of failing; only an empty list gives nothing.
std::optional<size_t> choose_output_monitor(const std::vector<webview::Monitor>& monitors,
                                            const std::optional<std::string>& display_id) {
  if (monitors.empty()) return std::nullopt;
  if (display_id) {
    for (size_t i = 0; i < monitors.size(); ++i) {
      if (key_of(monitors[i]) == *display_id) return i;
    }
  }
  return 0;
}

std::string projection_output_url(const std::string& display_key) {
  // The key "0:0:1920x1080" ends the address as "displayId=0%3A0%3A1920x1080".
  return "index.html?window=projection-output&displayId=" + percent_encode_display_key(display_key);
}

webview::WindowOptions projection_output_window_options(const std::string& label,
                                                        const std::string& display_key,
                                                        const webview::Monitor& monitor) {
  webview::WindowOptions options;
  options.label = label;
  options.url = projection_output_url(display_key);
  options.title = "QIRO Output";
  options.skip_taskbar = true;
  options.shadow = false;
  options.resizable = false;
  // Built hidden so that the window is not seen before it is placed;
  // run_projection_output_window_task shows it or leaves that for later.
  options.visible = false;
  options.transparent = true;
  options.background_rgba = 0x00000000;
  options.decorations = false;
  // Logical on purpose: the physical rectangle is applied right after the build.
  options.position = webview::LogicalPosition{static_cast<double>(monitor.position.x),
                                              static_cast<double>(monitor.position.y)};
  options.size = webview::LogicalSize{static_cast<double>(monitor.size.width),
                                      static_cast<double>(monitor.size.height)};
  return options;
}

Result<ProjectionOutputWindowInfo> open_projection_output_window(
    webview::Host& host, const std::optional<std::string>& display_id,
    const std::optional<bool>& defer_visibility_until_native_present) {
  print_line("open_projection_output_window requested: display_id=" +
             format_debug_optional(display_id));
  auto monitors = host.available_monitors();
  if (!monitors.ok()) return make_error(monitors.error());
  print_line("open_projection_output_window monitors available: count=" +
             std::to_string(monitors->size()));
  const auto chosen = choose_output_monitor(*monitors, display_id);
  if (!chosen) return make_error("no display is available");

  ProjectionOutputWindowTask task;
  task.monitor = (*monitors)[*chosen];
  // The key is taken from the chosen monitor, not from display_id, so after a fallback the label
  // and the answer name the monitor really used.
  task.display_key = key_of(task.monitor);
  task.label = format_projection_label(task.display_key);
  task.defer_visibility = defer_visibility_until_native_present.value_or(false);
  const auto& m = task.monitor;
  print_line("open_projection_output_window selected display: label=" + task.label +
             " display=" + task.display_key + " size=" + std::to_string(m.size.width) + "x" +
             std::to_string(m.size.height) + " position=" + std::to_string(m.position.x) + "," +
             std::to_string(m.position.y) + " scale=" + format_scale_factor(m.scale_factor));
  print_line("open_projection_output_window scheduling window work");

  // The promise is the sending end: dropped unfulfilled, the wait reports a closed channel.
  auto sender = std::make_shared<std::promise<Result<void>>>();
  std::future<Result<void>> receiver = sender->get_future();
  // task is copied into the callable, but host is captured by reference and must outlive the
  // posted work.
  auto posted = host.post([&host, task, sender]() mutable {
    sender->set_value(run_projection_output_window_task(host, task));
    sender.reset();
  });
  if (!posted.ok()) {
    return make_error("projection output run_on_main_thread scheduling failed: label=" +
                      task.label + " error=" + posted.error());
  }
  // Gives up this function's share, leaving the promise to the posted callable. If that is
  // destroyed without running, the promise goes with it and get() throws instead of waiting for
  // good.
  sender.reset();

  Result<void> outcome = make_error("");
  try {
    outcome = receiver.get();
  } catch (const std::future_error&) {
    return make_error("projection output window creation was cancelled: channel closed");
  }
  // An error that the window task itself returned arrives here, apart from the failed post and the
  // dropped promise handled above.
  if (!outcome.ok()) return make_error(outcome.error());
  print_line("open_projection_output_window completed window work");
  // Reports the rectangle the monitor list gave before the window work, not one measured from the
  // window.
  return ProjectionOutputWindowInfo{task.label, task.display_key, m.size.width, m.size.height,
                                    m.position.x, m.position.y, m.scale_factor};
}

}  // namespace qiro::windows
