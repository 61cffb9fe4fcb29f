// Needs an X server: skipped without DISPLAY (the end-to-end script runs it
// under its Xvfb).
#include "platform/webview/x_error_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>

namespace qiro::webview {
namespace {

int errors_passed_on = 0;
int count_error(Display*, XErrorEvent*) {
  ++errors_passed_on;
  return 0;
}

TEST(XErrorGuard, ForgottenDrawablesAreIgnoredOtherErrorsPassOn) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(count_error);  // stands for the toolkit's handler
  install_x_error_guard(display);
  install_x_error_guard(display);  // a second install keeps the chain

  const Window root = DefaultRootWindow(display);
  const Window output = XCreateSimpleWindow(display, root, 0, 0, 64, 64, 0, 0, 0);
  const Window other = XCreateSimpleWindow(display, root, 0, 0, 64, 64, 0, 0, 0);
  XSync(display, False);
  forget_x_drawable(output);
  XDestroyWindow(display, output);
  XDestroyWindow(display, other);
  XSync(display, False);

  ::testing::internal::CaptureStderr();
  XMapWindow(display, output);  // a renderer a moment too late
  XSync(display, False);
  const std::string note = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors_passed_on, 0);
  EXPECT_NE(note.find("ignored X error"), std::string::npos);

  XMapWindow(display, other);
  XSync(display, False);
  EXPECT_EQ(errors_passed_on, 1);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace qiro::webview
