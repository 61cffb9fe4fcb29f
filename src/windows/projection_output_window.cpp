/*
 * Opening an output window is split into two halves joined by two one-shot channels. The calling
 * thread picks a monitor, derives its key and label, and copies everything into a task. The main
 * thread waits until a retiring window with the same label is gone, finds or builds the window,
 * then styles, places and shows it. The inner channel carries the outcome of that work, and a
 * continuation turns it into the caller's answer on the outer channel. Failures before the work is
 * posted go straight to the outer channel, so the caller has one receiver to watch.
 */
#include "windows/projection_output_window.h"

#include <memory>

#include "windows/console_line.h"
#include "windows/displays.h"
#include "windows/output_window_retirement.h"

namespace qiro::windows {
namespace {

// The key comes from the monitor's rectangle alone, not its scale factor. Two monitors with the
// same rectangle share a key, and so a label and a window.
std::string key_of(const webview::Monitor& m) {
  return format_display_key(m.position.x, m.position.y, m.size.width, m.size.height);
}

// The main-thread half of opening an output window: find or build the window
// and put it full screen on its monitor.
struct ProjectionOutputWindowTask {
  // Derived from display_key. The host looks windows up by it and the retirement tracks them by
  // it, so both must be given the same text.
  std::string label;
  std::string display_key;
  // A copy, because the monitor list is local to the requesting call and may be gone when the main
  // thread runs the task.
  webview::Monitor monitor;
  bool defer_visibility = false;
};

// Used for both the "selected display" and the "opened" line, so the two can be compared. A 1920 x
// 1080 monitor right of another of that size gives "size=1920x1080 position=1920,0".
std::string placement_text(const ProjectionOutputWindowTask& task) {
  const auto& m = task.monitor;
  return "display=" + task.display_key + " size=" + std::to_string(m.size.width) + "x" +
         std::to_string(m.size.height) + " position=" + std::to_string(m.position.x) + "," +
         std::to_string(m.position.y) + " scale=" + format_scale_factor(m.scale_factor);
}

Result<std::shared_ptr<webview::Window>> find_or_build(webview::Host& host,
                                                       const ProjectionOutputWindowTask& task) {
  // By the time this lookup runs, a retirement of the label has ended, so it does not hand back a
  // window that is about to be destroyed.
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

// Runs on the main thread. A failed step leaves the window as far as it got;
// the next request for the monitor starts again from the lookup.
Result<void> run_projection_output_window_task(webview::Host& host, const ProjectionOutputWindowTask& task) {
  const std::string& label = task.label;
  print_line("projection output main-thread task started: label=" + label);
  auto found = find_or_build(host, task);
  if (!found.ok()) return make_error(found.error());
  webview::Window& window = **found;

  print_line("projection output set_decorations(false) started: label=" + label);
  // A reused window skipped the build options, so the styling is applied again here for both
  // cases.
  if (auto r = window.set_decorations(false); !r.ok()) {
    return make_error("projection output set_decorations(false) failed: " + r.error());
  }
  // Shadow and taskbar entry are cosmetic: a failure is logged and the work goes on, whereas a
  // failed decoration, placement, full-screen or show step ends the task with an error.
  if (auto r = window.set_shadow(false); !r.ok()) {
    print_error_line("projection output set_shadow(false) failed: " + r.error());
  }
  if (auto r = window.set_skip_taskbar(true); !r.ok()) {
    print_error_line("projection output set_skip_taskbar(true) failed: " + r.error());
  }
  print_line("projection output set_position started: label=" + label);
  // The full-screen request names no monitor, so the window has to be moved onto the right one
  // first.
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
  // New windows are built hidden, so leaving out show() is all it takes to defer. Focus is left
  // out too, as it would have nothing visible to act on.
  if (task.defer_visibility) {
    print_line("projection output remains hidden until native first present: label=" + label);
  } else {
    print_line("projection output show started: label=" + label);
    if (auto r = window.show(); !r.ok()) {
      return make_error("projection output show failed: " + r.error());
    }
    // The window is already on screen here, so missing focus does not turn the opening into a
    // failure.
    if (auto r = window.set_focus(); !r.ok()) {
      print_error_line("projection output set_focus failed: " + r.error());
    }
  }
  print_line("projection output opened: label=" + label + " " + placement_text(task));
  return {};
}

}  // namespace

// The ordered type keeps the keys in the order they are assigned; the plain json type would sort
// them by name.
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

std::optional<size_t> choose_output_monitor(const std::vector<webview::Monitor>& monitors,
                                            const std::optional<std::string>& display_id) {
  if (monitors.empty()) return std::nullopt;
  // An id that matches no monitor, such as that of an unplugged display, is no error: it falls
  // through to index 0. The caller can tell from the displayId in the answer, which is the chosen
  // monitor's key.
  if (display_id) {
    for (size_t i = 0; i < monitors.size(); ++i) {
      if (key_of(monitors[i]) == *display_id) return i;
    }
  }
  return 0;
}

std::string projection_output_url(const std::string& display_key) {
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
  // Built hidden so that the window does not flash up at its provisional place; show() comes after
  // the full-screen step.
  options.visible = false;
  options.transparent = true;
  options.background_rgba = 0x00000000;
  options.decorations = false;
  // Logical on purpose: the physical rectangle is applied right after the build.
  options.position = webview::LogicalPosition{static_cast<double>(monitor.position.x),
                                              static_cast<double>(monitor.position.y)};
  // On a display scaled by 2, a width of 3840 taken as logical would cover 7680 physical pixels
  // until set_size applies the real 3840.
  options.size = webview::LogicalSize{static_cast<double>(monitor.size.width),
                                      static_cast<double>(monitor.size.height)};
  return options;
}

// The host is captured by reference in the posted work, so it must outlive that work, not just
// this call.
oneshot::Receiver<Result<ProjectionOutputWindowInfo>> open_projection_output_window(
    webview::Host& host, const std::optional<std::string>& display_id,
    const std::optional<bool>& defer_visibility_until_native_present) {
  using Answer = Result<ProjectionOutputWindowInfo>;
  auto answer_channel = oneshot::channel<Answer>();
  oneshot::Sender<Answer>& answer_sender = answer_channel.first;
  oneshot::Receiver<Answer>& answer = answer_channel.second;
  // Sends the error and gives the receiver away, so its result must be returned at once. It cannot
  // be used after answer_sender has been moved from further down.
  auto fail = [&answer_sender, &answer](std::string error) {
    answer_sender.send(make_error(std::move(error)));
    return std::move(answer);
  };

  print_line("open_projection_output_window requested: display_id=" +
             format_debug_optional(display_id));
  auto monitors = host.available_monitors();
  if (!monitors.ok()) return fail(monitors.error());
  print_line("open_projection_output_window monitors available: count=" +
             std::to_string(monitors->size()));
  const auto chosen = choose_output_monitor(*monitors, display_id);
  if (!chosen) return fail("no display is available");

  ProjectionOutputWindowTask task;
  task.monitor = (*monitors)[*chosen];
  task.display_key = key_of(task.monitor);
  task.label = format_projection_label(task.display_key);
  task.defer_visibility = defer_visibility_until_native_present.value_or(false);
  // Refers to the task's own copy. The closures below copy the task rather than move it, so this
  // stays valid for filling in the info.
  const auto& m = task.monitor;
  print_line("open_projection_output_window selected display: label=" + task.label + " " + placement_text(task));
  print_line("open_projection_output_window scheduling window work");

  // A task dropped unrun drops its sending end, which closes the channel.
  auto [window_sender, window_done] = oneshot::channel<Result<void>>();
  // after_retired takes a std::function, which needs a copyable callable, so the closures share
  // the sender through a pointer.
  auto shared_window_sender = std::make_shared<oneshot::Sender<Result<void>>>(std::move(window_sender));
  // Two steps: post reaches the main thread, then after_retired runs the work at once or queues it
  // behind the retirement of this label.
  auto posted = host.post([&host, task, shared_window_sender] {
    output_window_retirement().after_retired(task.label, [&host, task, shared_window_sender] {
      shared_window_sender->send(run_projection_output_window_task(host, task));
    });
  });
  if (!posted.ok()) {
    return fail("projection output run_on_main_thread scheduling failed: label=" + task.label +
                " error=" + posted.error());
  }
  // Leaves the queued closures as the sender's only holders, so the channel closes as soon as they
  // are dropped.
  shared_window_sender.reset();

  // Taken from the chosen monitor, not read back from the window: it reports the rectangle that
  // was asked for.
  const ProjectionOutputWindowInfo info{task.label,   task.display_key, m.size.width, m.size.height,
                                        m.position.x, m.position.y,     m.scale_factor};
  auto shared_answer_sender = std::make_shared<oneshot::Sender<Answer>>(std::move(answer_sender));
  // The outcome is empty when the sender went away without sending, and otherwise holds the error
  // or the success of the window work. Each of the three sends exactly one answer.
  std::move(window_done).then([shared_answer_sender, info](std::optional<Result<void>> outcome) {
    if (!outcome) {
      shared_answer_sender->send(
          make_error("projection output window creation was cancelled: channel closed"));
    } else if (!outcome->ok()) {
      shared_answer_sender->send(make_error(outcome->error()));
    } else {
      print_line("open_projection_output_window completed window work");
      shared_answer_sender->send(info);
    }
  });
  return std::move(answer);
}

}  // namespace qiro::windows
