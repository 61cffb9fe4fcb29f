/*
 * Takes projection output windows down, either on command or because another window is closing.
 * Both routes copy the labels first, then leave full screen, hide and hand each window to the
 * shared retirement. The command stops at the first failure, while the exit route prints failures
 * and carries on. A close request on an output window itself is turned into a retirement when a
 * renderer release hook is set.
 */
#include "windows/output_window_closing.h"

#include "windows/console_line.h"
#include "windows/displays.h"

namespace qiro::windows {
namespace {

std::string join_labels(const std::vector<std::string>& labels) {
  std::string joined;
  for (const auto& label : labels) {
    if (!joined.empty()) joined += ", ";
    joined += label;
  }
  return joined;
}

void report_exit_failure(const char* operation, const std::string& label, const Result<void>& r) {
  if (!r.ok()) {
    print_error_line(std::string("projection output exit ") + operation + " failed: " + label +
                     ": " + r.error());
  }
}

}  // namespace

std::vector<std::string> collect_projection_output_labels(webview::Host& host) {
  std::vector<std::string> labels;
  for (auto& label : host.window_labels()) {
    if (is_projection_output_label(label)) labels.push_back(std::move(label));
  }
  return labels;
}

Result<std::vector<std::string>> close_projection_output_windows(webview::Host& host) {
  const auto labels = collect_projection_output_labels(host);
  for (const auto& label : labels) {
    auto window = host.find_window(label);
    // The window may have gone since its label was copied; that is no failure, and the label still
    // appears in the answer.
    if (!window) continue;
    if (auto r = window->set_fullscreen(false); !r.ok()) return make_error(r.error());
    if (auto r = window->hide(); !r.ok()) return make_error(r.error());
    if (auto r = output_window_retirement().retire(host, window); !r.ok()) {
      return make_error(r.error());
    }
  }
  print_line("projection outputs closed: " + join_labels(labels));
  return labels;
}

namespace {

void retire_closed_output_window(webview::Host& host, const std::string& label,
                                 webview::CloseRequestApi* close_request) {
  auto& retirement = output_window_retirement();
  // Without a request to hold back or a hook to call, the window's ordinary close simply goes
  // ahead.
  if (!close_request || !retirement.has_renderer_release_hook()) return;
  auto window = host.find_window(label);
  if (!window) return;
  // Held back only after the window has been found, since from here on the retirement is what ends
  // it.
  close_request->prevent_close();
  (void)window->hide();
  (void)retirement.retire(host, window);
}

}  // namespace

void on_app_exit(webview::Host& host, const webview::WindowEvent& event,
                 webview::CloseRequestApi* close_request) {
  const bool requested = event.kind == webview::WindowEventKind::CloseRequested;
  // A page that decides its window's close (unsaved changes) ends the window
  // without a request that passes here: its going closes the outputs.
  const bool gone = event.kind == webview::WindowEventKind::Destroyed;
  if (!requested && !gone) return;
  if (is_projection_output_label(event.label)) {
    // An output window that is already destroyed needs nothing more, and its going must not close
    // the other outputs.
    if (requested) retire_closed_output_window(host, event.label, close_request);
    return;
  }
  std::vector<std::string> labels;
  for (auto& label : collect_projection_output_labels(host)) {
    // One window can report a close request and later its destruction, so this runs twice; outputs
    // already retiring from the first pass are left out.
    if (!output_window_retirement().is_retiring(label)) labels.push_back(std::move(label));
  }
  for (const auto& label : labels) {
    auto window = host.find_window(label);
    if (!window) continue;
    // Each step is tried even if the one before it failed, so a window that cannot leave full
    // screen is still hidden and retired.
    report_exit_failure("set_fullscreen(false)", label, window->set_fullscreen(false));
    report_exit_failure("hide", label, window->hide());
    report_exit_failure("close", label, output_window_retirement().retire(host, window));
  }
  if (!labels.empty()) print_line("projection outputs closed on app exit: " + join_labels(labels));
}

webview::WindowEventListener make_app_exit_listener(webview::Host& host) {
  // The listener keeps a reference to the host, which must therefore outlive it.
  return [&host](const webview::WindowEvent& event, webview::CloseRequestApi* close_request) {
    on_app_exit(host, event, close_request);
  };
}

}  // namespace qiro::windows
