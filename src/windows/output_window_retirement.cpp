#include "windows/output_window_retirement.h"

#include <malloc.h>

#include <system_error>
#include <thread>

#include "platform/webview/x_error_guard.h"

namespace qiro::windows {

void OutputWindowRetirement::set_renderer_release_hook(RendererReleaseHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

bool OutputWindowRetirement::has_renderer_release_hook() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(hook_);
}

bool OutputWindowRetirement::is_retiring(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return retiring_.contains(label);
}

Result<void> OutputWindowRetirement::retire(webview::Host& host,
                                            const std::shared_ptr<webview::Window>& window) {
  const std::string label = window->label();
  RendererReleaseHook hook;
  {
    std::lock_guard lock(mutex_);
    if (retiring_.contains(label)) return {};
    hook = hook_;
    if (hook) retiring_[label];
  }
  if (!hook) return window->close();
  try {
    std::thread([this, &host, window, hook, label] {
      hook(label);
      auto posted = host.post([this, window] { finish(window); });
      // The loop has ended: the windows go with the process.
      if (!posted.ok()) take_waiters(label);
    }).detach();
  } catch (const std::system_error&) {
    take_waiters(label);
    return window->close();
  }
  return {};
}

void OutputWindowRetirement::finish(const std::shared_ptr<webview::Window>& window) {
  if (auto handle = window->native_handle()) webview::forget_x_drawable(handle->window);
  // A window that went by another way meanwhile is gone all the same.
  (void)window->destroy();
  // The renderer's frame-sized buffers were made and freed on several threads,
  // whose malloc arenas would otherwise keep the pages from one window to the next.
  malloc_trim(0);
  for (auto& then : take_waiters(window->label())) then();
}

std::vector<std::function<void()>> OutputWindowRetirement::take_waiters(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto found = retiring_.find(label);
  if (found == retiring_.end()) return {};
  auto waiters = std::move(found->second);
  retiring_.erase(found);
  return waiters;
}

void OutputWindowRetirement::after_retired(const std::string& label, std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    auto found = retiring_.find(label);
    if (found != retiring_.end()) {
      found->second.push_back(std::move(then));
      return;
    }
  }
  then();
}

OutputWindowRetirement& output_window_retirement() {
  static OutputWindowRetirement retirement;
  return retirement;
}

}  // namespace qiro::windows
