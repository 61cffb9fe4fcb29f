#pragma once
// An output window opened with its visibility deferred stays hidden until
// its native renderer is about to draw into it; the renderer then shows it
// once. On X11 a hidden window's drawable is never sized, so its first frame
// could not land before the show: the renderer shows it after its first
// present, or at the first frame its surface refused. Called from the render
// loop with the engine lock held, so the show is posted to the main thread
// and never waited for.
#include <memory>

#include "platform/webview/host.h"

namespace qiro::compositor {

class FirstPresentShow {
 public:
  FirstPresentShow() = default;
  explicit FirstPresentShow(std::shared_ptr<webview::Window> window) : window_(std::move(window)) {}

  // The first call posts the show; a failed post is neither reported nor
  // tried again.
  void show_once();
  bool shown() const { return shown_; }

 private:
  std::shared_ptr<webview::Window> window_;
  bool shown_ = false;
};

}  // namespace qiro::compositor
