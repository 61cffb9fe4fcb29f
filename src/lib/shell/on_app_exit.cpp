/*
 * Passes a window event and its close request on unchanged to the windows module.
 */
#include "lib/shell/on_app_exit.h"

#include "lib/windows/output_window_closing.h"

namespace qiro::shell {

void on_app_exit(webview::Host& host, const webview::WindowEvent& event, webview::CloseRequestApi* close) {
  windows::on_app_exit(host, event, close);
}

}  // namespace qiro::shell
