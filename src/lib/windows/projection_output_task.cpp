/*
 * Carries one output window from lookup to full screen on its monitor, printing progress lines so
 * that a stalled step can be located. The window is found by label or built, stripped of its
 * frame, placed, sized, made full screen and, unless that is deferred, shown. A failure in one of
 * these steps ends the task, while shadow, taskbar and focus failures are only printed.
 */
#include "lib/windows/projection_output_task.h"

#include "lib/windows/console_line.h"
#include "lib/windows/log_format.h"
#include "lib/windows/projection_output_window.h"

namespace qiro::windows {
namespace {

std::string placement_text(const ProjectionOutputWindowTask& task) {
  const auto& m = task.monitor;
  return "display=" + task.display_key + " size=" + std::to_string(m.size.width) + "x" +
         std::to_string(m.size.height) + " position=" + std::to_string(m.position.x) + "," +
         std::to_string(m.position.y) + " scale=" + format_scale_factor(m.scale_factor);
}

// Reuse is decided by the label alone. The caller derives it from the monitor's rectangle, so a
// second request for the same rectangle finds the first window.
Result<std::shared_ptr<webview::Window>> find_or_build(webview::Host& host,
                                                       const ProjectionOutputWindowTask& task) {
  if (auto existing = host.find_window(task.label)) {
    print_line("projection output window reused: label=" + task.label +
               " display=" + task.display_key);
    return existing;
  }
  print_line("projection output window build started: label=" + task.label);
  auto built = host.build_window(
      projection_output_window_options(task.label, task.display_key, task.monitor));
  if (!built.ok()) return make_error("failed to build projection output window: " + built.error());
  print_line("projection output window build completed: label=" + task.label);
  return built;
}

}  // namespace

Result<void> run_projection_output_window_task(webview::Host& host,
                                               const ProjectionOutputWindowTask& task) {
  const std::string& label = task.label;
  print_line("projection output main-thread task started: label=" + label);
  auto found = find_or_build(host, task);
  if (!found.ok()) return make_error(found.error());
  // found keeps its shared pointer until the function returns, so this reference stays valid
  // throughout.
  webview::Window& window = **found;

  // These steps also run for a reused window, whose state may have changed since it was built.
  print_line("projection output set_decorations(false) started: label=" + label);
  if (auto r = window.set_decorations(false); !r.ok()) {
    return make_error("projection output set_decorations(false) failed: " + r.error());
  }
  if (auto r = window.set_shadow(false); !r.ok()) {
    print_error_line("projection output set_shadow(false) failed: " + r.error());
  }
  if (auto r = window.set_skip_taskbar(true); !r.ok()) {
    print_error_line("projection output set_skip_taskbar(true) failed: " + r.error());
  }
  // Position and size come before full screen, so that the window already lies on the target
  // monitor when it is asked to fill one.
  print_line("projection output set_position started: label=" + label);
  if (auto r = window.set_position(task.monitor.position); !r.ok()) {
    return make_error("projection output set_position failed: " + r.error());
  }
  print_line("projection output set_size started: label=" + label);
  if (auto r = window.set_size(task.monitor.size); !r.ok()) {
    return make_error("projection output set_size failed: " + r.error());
  }
  print_line("projection output set_fullscreen(true) started: label=" + label);
  if (auto r = window.set_fullscreen(true); !r.ok()) {
    return make_error("projection output set_fullscreen(true) failed: " + r.error());
  }
  // When deferred, neither show nor focus is requested here; a new window was built invisible and
  // stays so until a later call shows it.
  if (task.defer_visibility) {
    print_line("projection output remains hidden until native first present: label=" + label);
  } else {
    print_line("projection output show started: label=" + label);
    if (auto r = window.show(); !r.ok()) {
      return make_error("projection output show failed: " + r.error());
    }
    if (auto r = window.set_focus(); !r.ok()) {
      print_error_line("projection output set_focus failed: " + r.error());
    }
  }
  print_line("projection output opened: label=" + label + " " + placement_text(task));
  return {};
}

}  // namespace qiro::windows
