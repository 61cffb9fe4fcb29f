#include "platform/webview/gtk_native_layer.h"

#include <gdk/gdkx.h>

namespace qiro::webview {
namespace {

constexpr std::string_view kNativeLayerPrefix = "projection-output";

// Making the layer native makes the overlay's window for it native too: both
// get an empty input shape, or the X server would hand them the pointer.
void pass_input_through(GtkWidget* layer) {
  GdkWindow* toplevel = gtk_widget_get_window(gtk_widget_get_toplevel(layer));
  cairo_region_t* nothing = cairo_region_create();
  for (GdkWindow* w = gtk_widget_get_window(layer); w && w != toplevel; w = gdk_window_get_parent(w)) {
    gdk_window_input_shape_combine_region(w, nothing, 0, 0);
  }
  cairo_region_destroy(nothing);
}

void set_black_background(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  const GdkRGBA black{0, 0, 0, 1};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(window, &black);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void on_layer_realize(GtkWidget* layer, gpointer) {
  GdkWindow* window = gtk_widget_get_window(layer);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  gdk_window_ensure_native(window);
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_input_shape_combine_region(layer, nothing);  // kept by GTK across resizes
  cairo_region_destroy(nothing);
  pass_input_through(layer);
}

// GTK re-applies shapes when it maps or moves windows.
void on_layer_map(GtkWidget* layer, gpointer) { pass_input_through(layer); }

}  // namespace

NativeWindowHandle x11_window_handle(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  // The window was made on this connection; the GPU's own must find it there.
  gdk_display_sync(display);
  return NativeWindowHandle{gdk_display_get_name(display), GDK_WINDOW_XID(window)};
}

bool has_native_layer(std::string_view label) {
  return label.size() >= kNativeLayerPrefix.size() && label.starts_with(kNativeLayerPrefix);
}

void fill_black_until_drawn(GtkWidget* widget) {
  g_signal_connect_after(widget, "realize", G_CALLBACK(set_black_background), nullptr);
  // GTK sets a window's background from the widget's style again on every
  // style change; the style's is transparent, which leaves X the old pixels.
  g_signal_connect_after(widget, "style-updated", G_CALLBACK(set_black_background), nullptr);
}

GtkWidget* add_native_layer(GtkOverlay* overlay) {
  GtkWidget* layer = gtk_drawing_area_new();
  gtk_widget_set_halign(layer, GTK_ALIGN_FILL);
  gtk_widget_set_valign(layer, GTK_ALIGN_FILL);
  // The GPU layer draws into the window; GTK must not paint over it.
  gtk_widget_set_app_paintable(layer, TRUE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(layer, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_set_no_show_all(layer, TRUE);
  g_signal_connect_after(layer, "realize", G_CALLBACK(on_layer_realize), nullptr);
  fill_black_until_drawn(layer);
  g_signal_connect_after(layer, "map", G_CALLBACK(on_layer_map), nullptr);
  gtk_overlay_add_overlay(overlay, layer);
  gtk_overlay_set_overlay_pass_through(overlay, layer, TRUE);
  return layer;
}

std::optional<NativeWindowHandle> native_layer_handle(GtkWidget* layer) {
  gtk_widget_realize(layer);
  GdkWindow* window = gtk_widget_get_window(layer);
  if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_has_native(window)) return std::nullopt;
  return x11_window_handle(window);
}

}  // namespace qiro::webview
