#pragma once
// An output window opened with its visibility deferred stays hidden until
// its native renderer has presented a first frame into it; the renderer then
// shows it once. Called from the render loop with the engine lock held, so
// the show is posted to the main thread and never waited for.
#include <memory>

#include "platform/webview/host.h"

namespace qiro::compositor {

class FirstPresentShow {
 public:
  FirstPresentShow() = default;
  explicit FirstPresentShow(std::shared_ptr<webview::Window> window) : window_(std::move(window)) {}

  // After every successful present. The first call posts the show; a failed
  // post is neither reported nor tried again.
  void after_present();
  bool first_present_done() const { return first_present_done_; }

 private:
  std::shared_ptr<webview::Window> window_;
  bool first_present_done_ = false;
};

}  // namespace qiro::compositor
