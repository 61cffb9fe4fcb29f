#include "lib/shell/on_app_exit.h"

namespace qiro::shell {

// No output windows exist yet in this build, so there is nothing to close.
void on_app_exit(webview::Host&, const webview::WindowEvent&, webview::CloseRequestApi*) {}

}  // namespace qiro::shell
