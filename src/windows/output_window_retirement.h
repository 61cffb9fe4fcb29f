#pragma once
// Taking an output window away without pulling its native drawable from under
// a renderer that still draws into it. Once the engine can render into output
// windows, start-up installs a hook that drops the renderer of a window; every
// output window that closes then goes this way: hidden at once, its renderer
// dropped on a thread of its own (the main thread never waits for the engine
// lock), and only then destroyed on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

// Drops whatever renders into the window with this label and returns once it
// has let go. Runs on a worker thread; may wait for the engine lock.
using RendererReleaseHook = std::function<void(const std::string& label)>;

class OutputWindowRetirement {
 public:
  void set_renderer_release_hook(RendererReleaseHook hook);
  bool has_renderer_release_hook() const;

  // Main thread. Without a hook the window is asked to close at once (the
  // answer is that request's). With one, the release starts and the window is
  // destroyed after it; a window already on its way is left to it.
  Result<void> retire(webview::Host& host, const std::shared_ptr<webview::Window>& window);

  // Main thread. Runs `then` at once, or, while the window with this label is
  // being retired, on the main thread right after it is gone, so that a new
  // window for the same monitor never reuses one about to be destroyed.
  void after_retired(const std::string& label, std::function<void()> then);

  bool is_retiring(const std::string& label) const;

 private:
  void finish(const std::shared_ptr<webview::Window>& window);
  std::vector<std::function<void()>> take_waiters(const std::string& label);

  mutable std::mutex mutex_;
  RendererReleaseHook hook_;
  std::map<std::string, std::vector<std::function<void()>>> retiring_;
};

// The program's one retirement: the engine is one per process as well.
OutputWindowRetirement& output_window_retirement();

}  // namespace qiro::windows
