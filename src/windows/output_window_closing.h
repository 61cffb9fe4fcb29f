#pragma once
// Closing every projection output window: on request from the front end, and
// when any other window (in practice the main window) is asked to close, so
// that no output window outlives the editor.
#include <string>
#include <vector>

#include "windows/output_window_retirement.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

// Labels of the current output windows, copied before any window is touched.
std::vector<std::string> collect_projection_output_labels(webview::Host& host);

// Leaves full screen, hides and asks each output window to close (through
// the retirement, so a renderer lets go of it first); the first failure is
// answered as it is and leaves the remaining windows alone.
Result<std::vector<std::string>> close_projection_output_windows(webview::Host& host);

// The window-event listener: on a close request of a window that is not an
// output window, and when such a window is gone without one (its page
// decided the close and ended it), closes every output window not already
// on its way; never holds that close back. An output window that the user
// closes is held back only while its renderer lets go of it, and then
// destroyed.
void on_app_exit(webview::Host& host, const webview::WindowEvent& event,
                 webview::CloseRequestApi* close_request);

webview::WindowEventListener make_app_exit_listener(webview::Host& host);

}  // namespace qiro::windows
