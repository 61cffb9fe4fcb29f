/*
 * Fills in the main window's options, taking the label and background from its header and the
 * title from the program's identity.
 */
#include "config/main_window.h"

#include "config/identity.h"

namespace qiro::config {

webview::WindowOptions main_window_options() {
  webview::WindowOptions options;
  options.label = kMainWindowLabel;
  options.url = "index.html";
  options.title = kProductName;
  options.size = {936, 664};
  // Same as size above; raised alone, it would exceed the opening size.
  options.min_size = webview::LogicalSize{936, 664};
  options.center = true;
  options.resizable = true;
  options.decorations = false;
  options.shadow = true;
  options.skip_taskbar = false;
  options.transparent = false;
  options.visible = true;
  options.focus = true;
  options.file_drops = true;
  options.background_rgba = kMainWindowBackgroundRgba;
  return options;
}

}  // namespace qiro::config
