#pragma once
// The window-event listener start-up installs: what happens when a window is
// asked to close. Its body lives with the window commands.
#include "platform/webview/host.h"

namespace qiro::shell {

void on_app_exit(webview::Host& host, const webview::WindowEvent& event, webview::CloseRequestApi* close);

}  // namespace qiro::shell
