/*
 * Implements the webview window interface with calls that report success and change nothing. All
 * state is set in the constructor, so setters and getters are not connected: after set_size or
 * hide, inner_size and is_visible still answer as before. A test that has to observe calls needs a
 * window that records them.
 */
#pragma once
// A window that takes every call and does nothing, with a fixed label, id and
// size: the compositor's target for tests and benchmarks on a headless surface.
#include <optional>
#include <string>
#include <utility>

#include "platform/webview/host.h"

namespace qiro::compositor::testing {

class StubWindow : public webview::Window {
 public:
  StubWindow(std::string label, uint64_t id, webview::PhysicalSize size)
      : label_(std::move(label)), id_(id), size_(size) {}

  const std::string& label() const override { return label_; }
  uint64_t id() const override { return id_; }
  // An empty Result means success, so no caller takes its error path with this window.
  Result<void> set_decorations(bool) override { return {}; }
  Result<void> set_shadow(bool) override { return {}; }
  Result<void> set_skip_taskbar(bool) override { return {}; }
  Result<void> set_position(webview::PhysicalPosition) override { return {}; }
  Result<void> set_size(webview::PhysicalSize) override { return {}; }
  Result<void> set_logical_size(webview::LogicalSize) override { return {}; }
  Result<void> set_fullscreen(bool) override { return {}; }
  Result<void> center() override { return {}; }
  Result<void> show() override { return {}; }
  Result<void> hide() override { return {}; }
  Result<void> set_focus() override { return {}; }
  Result<void> close() override { return {}; }
  Result<void> destroy() override { return {}; }
  Result<void> minimize() override { return {}; }
  Result<void> toggle_maximize() override { return {}; }
  Result<void> start_dragging() override { return {}; }
  Result<bool> is_fullscreen() override { return false; }
  Result<webview::PhysicalSize> inner_size() const override { return size_; }
  double scale_factor() const override { return 1.0; }
  // Visible from the start, whatever show or hide were asked to do.
  bool is_visible() const override { return true; }
  std::optional<webview::Monitor> current_monitor() override { return std::nullopt; }
  Result<void> show_async() override { return {}; }
  // Without a native handle no surface can be made from this window, so the caller has to supply
  // one, such as a headless surface.
  std::optional<webview::NativeWindowHandle> native_handle() override { return std::nullopt; }

 private:
  std::string label_;
  uint64_t id_;
  webview::PhysicalSize size_;
};

}  // namespace qiro::compositor::testing
