/*
 * Checks that repeated show_once calls reach a hidden window as a single show_async, whether or
 * not that call succeeds. The fake window records the operations it receives, so comparing its
 * whole list also proves that nothing else was called.
 */
#include "native_engine/compositor/native_renderer.h"

#include <gtest/gtest.h>

#include "platform/webview/fake_host.h"

namespace qiro::compositor {
namespace {

TEST(FirstPresentShow, ShowsADeferredWindowOnceAfterTheFirstPresent) {
  webview::FakeHost host;
  auto window = host.add_window({.label = "projection-output-0-0-1920x1080", .visible = false});
  FirstPresentShow show(window);
  EXPECT_FALSE(show.shown());
  EXPECT_FALSE(window->visible()) << "no frame presented: the window stays hidden";
  for (int frame = 0; frame < 3; ++frame) show.show_once();
  EXPECT_TRUE(show.shown());
  EXPECT_EQ(window->operations(), std::vector<std::string>{"show_async"});
  EXPECT_TRUE(window->visible());
}

TEST(FirstPresentShow, AFailedShowIsNotTriedAgain) {
  webview::FakeHost host;
  auto window = host.add_window({.label = "projection-output-0-0-1920x1080", .visible = false});
  // The refused call is still recorded, so one entry after two show_once calls proves there was no
  // second try.
  window->fail_operation("show_async", "the event loop is no longer running");
  FirstPresentShow show(window);
  show.show_once();
  show.show_once();
  EXPECT_EQ(window->operations(), std::vector<std::string>{"show_async"});
  EXPECT_FALSE(window->visible());
}

}  // namespace
}  // namespace qiro::compositor
