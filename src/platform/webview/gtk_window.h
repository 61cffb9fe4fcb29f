#pragma once
// One GTK toplevel with its webview. The GTK widgets are touched on the main
// thread only; the size, scale and visibility cache may be read anywhere.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "platform/webview/gtk_host_impl.h"

namespace qiro::webview {

class GtkHostWindow final : public Window, public std::enable_shared_from_this<GtkHostWindow> {
 public:
  // Main thread. Builds the toplevel and its webview and starts loading the page.
  static Result<std::shared_ptr<GtkHostWindow>> build(GtkHost::Impl& host, const WindowOptions& options, uint64_t id);
  ~GtkHostWindow() override;

  GtkWindow* gtk_window() const { return window_; }       // main thread; null once destroyed
  WebKitWebView* web_view() const { return view_; }       // main thread; null once destroyed
  void forget_widgets();                                  // main thread, from "destroy"

  const std::string& label() const override { return options_.label; }
  uint64_t id() const override { return id_; }
  Result<void> set_decorations(bool on) override;
  Result<void> set_shadow(bool on) override;
  Result<void> set_skip_taskbar(bool on) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> set_logical_size(LogicalSize size) override;
  Result<void> set_fullscreen(bool on) override;
  Result<void> center() override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> minimize() override;
  Result<void> toggle_maximize() override;
  Result<void> start_dragging() override;
  Result<bool> is_fullscreen() override;
  Result<PhysicalSize> inner_size() const override;
  double scale_factor() const override;
  bool is_visible() const override;
  std::optional<Monitor> current_monitor() override;
  Result<void> show_async() override;
  std::optional<NativeWindowHandle> native_handle() override;
  Result<void> set_native_layer_visible(bool on) override;
  void set_page_decides_close(bool on) override;

 private:
  GtkHostWindow(GtkHost::Impl& host, WindowOptions options, uint64_t id);
  // Runs `op` on the main thread with the live toplevel and waits for it.
  Result<void> on_main(const std::function<Result<void>(GtkWindow*)>& op);
  void connect_signals();
  void connect_file_drops();
  void update_cache();  // main thread
  int gdk_scale() const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_visibility(GtkWidget*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  // The page again, its query marked with "restarted=1", after its web process died.
  void restart_page(WebKitWebProcessTerminationReason reason);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                    GtkSelectionData* data, guint info, guint time, gpointer self);
  void emit_drag(const char* type, std::vector<std::string> paths, int x, int y);

  GtkHost::Impl& host_;
  const WindowOptions options_;
  const uint64_t id_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* native_layer_ = nullptr;  // projection output windows only

  // Last press on the page, for start_dragging.
  struct Press {
    guint button = 1;
    int root_x = 0, root_y = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press_;
  bool drag_inside_ = false;
  bool page_decides_close_ = false;  // main thread
  // When the page was last loaded again after its web process died.
  std::deque<std::chrono::steady_clock::time_point> restarts_;

  mutable std::mutex cache_mutex_;
  PhysicalSize inner_size_;
  int scale_ = 1;
  bool visible_ = false;
  bool fullscreen_ = false;
  bool maximized_ = false;
  bool destroyed_ = false;
};

}  // namespace qiro::webview
