#pragma once
// The native drawable of a projection output window: an X11 child window in
// a GtkOverlay above the page, with an empty input shape so keys and pointer
// still reach the page. Main thread only.
#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "platform/webview/host.h"

namespace qiro::webview {

// Labels of at least 17 characters beginning with "projection-output".
bool has_native_layer(std::string_view label);

// An output window and its layer, once realized, are black wherever nothing
// has drawn yet: the server fills them so at once, where it would otherwise
// leave what the screen held there before (on a projector, the last picture
// of a window closed long ago) until the page or the engine draws.
void fill_black_until_drawn(GtkWidget* widget);

// Adds the (hidden) layer above `overlay`'s main child and returns it.
GtkWidget* add_native_layer(GtkOverlay* overlay);

// Realizes the layer as a native X11 window; none off X11.
std::optional<NativeWindowHandle> native_layer_handle(GtkWidget* layer);

// The handle of an X11 window, once the server knows it.
NativeWindowHandle x11_window_handle(GdkWindow* window);

}  // namespace qiro::webview
