/*
 * Builds a GTK toplevel around a WebKitGTK view, carries out window operations on it and turns its
 * GTK signals into host events and messages to the page. build() makes the widgets, connects the
 * signals and starts the load; from then on the signal handlers get the window object as their
 * data pointer. Operations go through on_main() or are posted to the main thread, and find window_
 * null once the toplevel is gone. Size, scale, visibility and full-screen state are kept under
 * cache_mutex_, so their getters answer without touching GTK. The "destroy" signal ends it all:
 * forget_widgets() clears the pointers before the host is told.
 */
#include "platform/webview/gtk_window.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <cstdio>

#include "platform/webview/gtk_native_layer.h"
#include "platform/webview/ipc_protocol.h"

namespace qiro::webview {
namespace {

constexpr const char* kWindowClosedError = "the window is closed";
// The trailing slash matters to the prefix tests: without it, a longer host name that merely
// begins with the origin would match too.
const std::string kAppPrefix = std::string(kAppOrigin) + "/";

// Physical pixels to GTK's logical units, rounded to the nearest: 1001 at scale 2 is 500.5 and
// becomes 501, which is 1002 when scaled back.
int logical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

// Unpacks red from the top byte down to alpha in the lowest: 0xff800040 gives 1.0, 0.502, 0 and
// alpha 0.251. With `transparent` the alpha is 0 whatever the low byte says.
GdkRGBA rgba_of(uint32_t rgba, bool transparent) {
  return GdkRGBA{((rgba >> 24) & 0xff) / 255.0, ((rgba >> 16) & 0xff) / 255.0, ((rgba >> 8) & 0xff) / 255.0,
                 transparent ? 0.0 : (rgba & 0xff) / 255.0};
}

// A URL of the app passes unchanged; anything else is taken as a path below the origin. One
// leading slash is dropped, so "/a.html" and "a.html" give the same URL, and an empty string gives
// the root.
std::string page_url(const std::string& url) {
  return url.starts_with(kAppPrefix) ? url : kAppPrefix + (url.starts_with("/") ? url.substr(1) : url);
}

// Added to the query of a page loaded again after its web process died.
constexpr const char* kRestartedQuery = "restarted=1";
// A page that keeps dying at once is not loaded again and again.
constexpr size_t kRestartsPerMinute = 3;

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    default:
      return "was ended";
  }
}

}  // namespace

// Only stores its arguments; build() makes the widgets. The host is held by reference and must
// outlive the window.
GtkHostWindow::GtkHostWindow(GtkHost::Impl& host, WindowOptions options, uint64_t id)
    : host_(host), options_(std::move(options)), id_(id) {}

// Destroys no widget, so dropping the last reference does not close the window. The signal
// handlers hold a plain pointer to this object, so somebody must keep a reference until "destroy"
// has run.
GtkHostWindow::~GtkHostWindow() = default;

Result<std::shared_ptr<GtkHostWindow>> GtkHostWindow::build(GtkHost::Impl& host, const WindowOptions& options,
                                                            uint64_t id) {
  // The constructor is private, which rules out std::make_shared. The object must be owned by a
  // shared_ptr from the start, as on_destroy() and the posted operations take further references
  // from it.
  std::shared_ptr<GtkHostWindow> self(new GtkHostWindow(host, options, id));
  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!toplevel) return make_error("failed to create a window");
  self->window_ = GTK_WINDOW(toplevel);
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(options.size.width)),
                              static_cast<int>(std::lround(options.size.height)));
  if (options.min_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(options.min_size->width));
    hints.min_height = static_cast<int>(std::lround(options.min_size->height));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, options.skip_taskbar);
  gtk_window_set_focus_on_map(window, options.focus);
  // An explicit position wins over centring; with neither, placement is left to the window
  // manager.
  if (options.position) {
    gtk_window_move(window, static_cast<int>(std::lround(options.position->x)),
                    static_cast<int>(std::lround(options.position->y)));
  } else if (options.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // Transparency needs a visual with an alpha channel, set before the toplevel is realized; where
  // the screen has none, the default visual stays. App-paintable keeps GTK from painting the
  // theme's background behind the page.
  if (options.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(toplevel)))
      gtk_widget_set_visual(toplevel, visual);
    gtk_widget_set_app_paintable(toplevel, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = host.page_script_for(options.label);
  // Limits the script to pages of this origin; the null ends the list. Injection at document start
  // puts it ahead of the page's own scripts.
  const char* allowed[] = {"qiro://localhost/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  // The manager keeps its own reference to the script, and the view its own to the manager, so the
  // local ones are given up.
  webkit_user_script_unref(user_script);
  const bool automated = host.options.automation && options.label == "main";
  // These properties can be set only while the view is constructed, so the content manager has to
  // be ready before this call.
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context,
                                             "user-content-manager", content, "is-controlled-by-automation",
                                             automated, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(self->view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  GdkRGBA background = rgba_of(options.background_rgba, options.transparent);
  webkit_web_view_set_background_color(self->view_, &background);
  // An output window gets an overlay between toplevel and view, so that the layer can lie above
  // the page. The black fill acts on "realize" and is therefore connected before anything realizes
  // the toplevel.
  if (has_native_layer(options.label)) {
    fill_black_until_drawn(toplevel);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(self->view_));
    self->native_layer_ = add_native_layer(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(toplevel), overlay);
    gtk_widget_show(overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(self->view_));
  }
  gtk_widget_show(GTK_WIDGET(self->view_));

  // No configure event has come yet, so the cache starts from the requested size: 800 x 600 at
  // scale 2 is stored as 1600 x 1200. No lock is taken, as no other thread has the object yet.
  self->scale_ = gtk_widget_get_scale_factor(toplevel);
  self->inner_size_ = {static_cast<uint32_t>(std::lround(options.size.width * self->scale_)),
                       static_cast<uint32_t>(std::lround(options.size.height * self->scale_))};
  // Connected before the load and the first show, so that their signals reach the handlers.
  self->connect_signals();
  if (options.file_drops) self->connect_file_drops();
  webkit_web_view_load_uri(self->view_, page_url(options.url).c_str());
  // Presenting shows the window and also asks for the focus, so a window that should not take it
  // is only shown.
  if (options.visible) {
    if (options.focus) gtk_window_present(window);
    else gtk_widget_show(toplevel);
  }
  return self;
}

void GtkHostWindow::connect_signals() {
  GtkWidget* toplevel = GTK_WIDGET(window_);
  g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(toplevel, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(toplevel, "window-state-event", G_CALLBACK(on_window_state), this);
  // GTK updates the mapped flag before these handlers run, so update_cache() reads the new state.
  g_signal_connect(toplevel, "map", G_CALLBACK(on_visibility), this);
  g_signal_connect(toplevel, "unmap", G_CALLBACK(on_visibility), this);
  g_signal_connect(toplevel, "notify::scale-factor", G_CALLBACK(on_visibility), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

// The pointers are borrowed from GTK, so they are cleared and not released. The flags change under
// the lock because getters on other threads read them; size and scale keep their last values.
void GtkHostWindow::forget_widgets() {
  window_ = nullptr;
  view_ = nullptr;
  native_layer_ = nullptr;
  std::lock_guard lock(cache_mutex_);
  destroyed_ = true;
  visible_ = false;
}

// GTK reports logical units and the cache holds physical ones: 640 x 480 at scale 2 becomes 1280 x
// 960. After forget_widgets() this does nothing, so visible_ stays false.
void GtkHostWindow::update_cache() {
  if (!window_) return;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  std::lock_guard lock(cache_mutex_);
  scale_ = scale;
  inner_size_ = {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
  visible_ = gtk_widget_get_mapped(GTK_WIDGET(window_));
}

int GtkHostWindow::gdk_scale() const {
  std::lock_guard lock(cache_mutex_);
  return scale_;
}

Result<void> GtkHostWindow::on_main(const std::function<Result<void>(GtkWindow*)>& op) {
  // Stays the answer unless the operation really runs. window_ is tested inside the lambda,
  // because the window may be destroyed before the main thread gets to it. The lambda refers to
  // locals of this function, so the call has to wait for it.
  Result<void> result = make_error(kWindowClosedError);
  auto ran = host_.self.call_on_main([&] {
    if (window_) result = op(window_);
  });
  if (!ran) return ran;
  return result;
}

// ---- signals

gboolean GtkHostWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkHostWindow*>(data);
  // A page that decides its closes gets the request and ends the window
  // itself; a page that no longer answers decides nothing.
  if (self->page_decides_close_ && self->view_ && webkit_web_view_get_is_web_process_responsive(self->view_)) {
    (void)self->host_.self.emit_to(self->label(), kCloseRequestedEvent, nlohmann::json::object());
    // On this path the window listeners hear no CloseRequested; the window stays until it is
    // destroyed by another call.
    return TRUE;
  }
  // TRUE keeps the window: the listener prevented the close.
  return !self->host_.deliver_window_event({WindowEventKind::CloseRequested, self->label()});
}

void GtkHostWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has not asked to decide its closes. Keeping the old page's wish would leave a
  // close waiting for a page that knows nothing of it.
  if (event == WEBKIT_LOAD_STARTED) static_cast<GtkHostWindow*>(data)->page_decides_close_ = false;
}

void GtkHostWindow::set_page_decides_close(bool on) { page_decides_close_ = on; }

void GtkHostWindow::on_destroy(GtkWidget*, gpointer data) {
  // The extra reference keeps the object alive while window_destroyed() runs, even if the host
  // drops its own there. The widgets are forgotten first, so operations called from there already
  // find the window closed.
  auto self = static_cast<GtkHostWindow*>(data)->shared_from_this();
  self->forget_widgets();
  self->host_.window_destroyed(self->label());
}

gboolean GtkHostWindow::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkHostWindow*>(data);
  // Configure events come for moves as well as resizes, and Resized is sent for both. The cache is
  // refreshed first, so a listener asking for inner_size() gets the new value.
  self->update_cache();
  self->host_.deliver_window_event({WindowEventKind::Resized, self->label()});
  return FALSE;
}

gboolean GtkHostWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkHostWindow*>(data);
  {
    // The lock ends with this block, before the event is delivered: a listener may call
    // is_fullscreen() or inner_size(), which take the same non-recursive mutex.
    std::lock_guard lock(self->cache_mutex_);
    self->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    self->maximized_ = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  }
  // Only gaining the focus is sent. Maximizing a window that already has it leaves FOCUSED out of
  // changed_mask, so nothing is sent.
  if (event->changed_mask & GDK_WINDOW_STATE_FOCUSED && event->new_window_state & GDK_WINDOW_STATE_FOCUSED)
    self->host_.deliver_window_event({WindowEventKind::Focused, self->label()});
  return FALSE;
}

void GtkHostWindow::on_visibility(GtkWidget*, gpointer data) { static_cast<GtkHostWindow*>(data)->update_cache(); }

gboolean GtkHostWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkHostWindow*>(data);
  // start_dragging() comes later without an event of its own, and GTK needs the button, screen
  // position and time of a press to begin a move. FALSE lets the press go on to the page.
  self->last_press_ = {event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
  return FALSE;
}

gboolean GtkHostWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // TRUE tells WebKit the decision was made here. A link that wants a new window opens none, and
    // this page does not follow it either.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The page never leaves our own origin.
    if (!uri || !std::string_view(uri).starts_with(kAppPrefix)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* GtkHostWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkHostWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
  auto* self = static_cast<GtkHostWindow*>(data);
  // A dead page decides no close until its new page asks again.
  self->page_decides_close_ = false;
  // Sent before the restart is tried, so it also comes when restart_page() then declines to load
  // the page.
  self->host_.deliver_window_event({WindowEventKind::PageRestarted, self->label()});
  self->restart_page(reason);
}

void GtkHostWindow::restart_page(WebKitWebProcessTerminationReason reason) {
  // A dead page shows its last picture and answers nothing; what it had not
  // saved is gone with its process. Its page starts again, and the query
  // tells it so (the editor then reopens the project it last saved).
  const auto now = std::chrono::steady_clock::now();
  while (!restarts_.empty() && now - restarts_.front() > std::chrono::minutes(1)) restarts_.pop_front();
  // Entries older than a minute are gone by now, oldest first. Deaths at 0, 10 and 20 seconds each
  // load the page again; a fourth at 30 finds three entries and is refused, while at 61 the first
  // would have expired and the page would load. A refused death is not recorded.
  if (restarts_.size() >= kRestartsPerMinute) {
    std::fprintf(stderr, "web process of window %s %s again; its page is not loaded again\n", label().c_str(),
                 termination_text(reason));
    return;
  }
  restarts_.push_back(now);
  std::fprintf(stderr, "web process of window %s %s; loading its page again\n", label().c_str(),
               termination_text(reason));
  // Built from the original options and not from the page's present address, so repeated restarts
  // do not pile up marks. "a.html" gets "?restarted=1", "a.html?x=1" gets "&restarted=1".
  std::string url = page_url(options_.url);
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += kRestartedQuery;
  if (view_) webkit_web_view_load_uri(view_, url.c_str());
}

gboolean GtkHostWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                        gpointer) {
  // Reloading (or going back) would restart the front end under the running shell.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  // Removing an item changes the menu's own list, so the loop walks a copy. Freeing the copy
  // releases its cells only; the items belong to the menu.
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        webkit_context_menu_remove(menu, item);
        break;
      default:
        break;
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

// ---- file drops

void GtkHostWindow::connect_file_drops() {
  GtkWidget* view = GTK_WIDGET(view_);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

void GtkHostWindow::emit_drag(const char* type, std::vector<std::string> paths, int x, int y) {
  // GTK gives logical widget coordinates and the page gets physical ones: (100, 40) at scale 2 is
  // sent as (200, 80).
  const int scale = gdk_scale();
  nlohmann::json payload{{"type", type},
                         {"paths", std::move(paths)},
                         {"position", {{"x", x * scale}, {"y", y * scale}}}};
  (void)host_.self.emit_to(label(), "qiro://drag-drop", payload);
}

// Judges a drag by the target names it offers, before any data is requested. A dragged web link
// may offer a URI list too and then counts here; its address yields no path later.
static bool offers_files(GdkDragContext* context) {
  for (GList* it = gdk_drag_context_list_targets(context); it; it = it->next) {
    // The name is a new string and is freed before the early return; the target list belongs to
    // the context.
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(it->data));
    const bool uris = g_strcmp0(name, "text/uri-list") == 0;
    g_free(name);
    if (uris) return true;
  }
  return false;
}

gboolean GtkHostWindow::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                       gpointer data) {
  if (!offers_files(context)) return FALSE;  // drags inside the page stay the page's
  auto* self = static_cast<GtkHostWindow*>(data);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  // The first motion is an "enter" and later ones are "over", until a leave or a drop clears the
  // flag.
  self->emit_drag(self->drag_inside_ ? "over" : "enter", {}, x, y);
  self->drag_inside_ = true;
  return TRUE;
}

void GtkHostWindow::on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<GtkHostWindow*>(data);
  // The flag keeps a "leave" from being sent without an "enter" before it. GTK also signals a
  // leave just before a drop, so "drop" can follow "leave".
  if (!self->drag_inside_ || !offers_files(context)) return;
  self->drag_inside_ = false;
  self->emit_drag("leave", {}, 0, 0);
}

gboolean GtkHostWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                     gpointer) {
  if (!offers_files(context)) return FALSE;
  // Only requests the data; on_drag_data_received() gets it later and finishes the drag.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void GtkHostWindow::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                          GtkSelectionData* selection, guint, guint time, gpointer data) {
  if (!offers_files(context)) return;
  auto* self = static_cast<GtkHostWindow*>(data);
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = uris; *uri; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  // Keeps later handlers from processing the same data and finishing the drag a second time.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // Without a single path the source is told that the drop failed. FALSE asks it not to delete its
  // files, as this is a copy.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  self->drag_inside_ = false;
  // Dropped files may be loaded by the page wherever they lie; dropped
  // folders are not opened to it.
  for (const auto& path : paths) (void)self->host_.self.allow_asset_file(path);
  // Comes after the loop, which still needs the paths, and after the files are allowed, so the
  // page can load them as soon as it hears of the drop.
  self->emit_drag("drop", std::move(paths), x, y);
}

// ---- operations

Result<void> GtkHostWindow::set_decorations(bool on) {
  return on_main([on](GtkWindow* w) -> Result<void> {
    gtk_window_set_decorated(w, on);
    return {};
  });
}

// The undecorated windows of this platform draw no shadow of their own.
Result<void> GtkHostWindow::set_shadow(bool) {
  // Goes through on_main() even with nothing to set, so a closed window still gives its error.
  return on_main([](GtkWindow*) -> Result<void> { return {}; });
}

Result<void> GtkHostWindow::set_skip_taskbar(bool on) {
  return on_main([on](GtkWindow* w) -> Result<void> {
    gtk_window_set_skip_taskbar_hint(w, on);
    gtk_window_set_skip_pager_hint(w, on);
    return {};
  });
}

Result<void> GtkHostWindow::set_position(PhysicalPosition position) {
  return on_main([this, position](GtkWindow* w) -> Result<void> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_move(w, logical(position.x, scale), logical(position.y, scale));
    return {};
  });
}

Result<void> GtkHostWindow::set_size(PhysicalSize size) {
  return on_main([this, size](GtkWindow* w) -> Result<void> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    // GTK takes no size below 1, so a physical height of 0 becomes 1.
    gtk_window_resize(w, std::max(1, logical(size.width, scale)), std::max(1, logical(size.height, scale)));
    std::lock_guard lock(cache_mutex_);
    // The resize is only a request to the window manager. Until a configure event brings the real
    // size, inner_size() answers with the requested one.
    inner_size_ = size;
    return {};
  });
}

Result<void> GtkHostWindow::set_logical_size(LogicalSize size) {
  return on_main([this, size](GtkWindow* w) -> Result<void> {
    const int width = std::max(1, static_cast<int>(std::lround(size.width)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height)));
    gtk_window_resize(w, width, height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    std::lock_guard lock(cache_mutex_);
    // Computed from the rounded size: a width of 400.6 becomes 401, and 802 physical pixels at
    // scale 2.
    inner_size_ = {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    return {};
  });
}

Result<void> GtkHostWindow::set_fullscreen(bool on) {
  return on_main([this, on](GtkWindow* w) -> Result<void> {
    if (!on) {
      gtk_window_unfullscreen(w);
    } else {
      // Full-screen on the monitor the window was placed on, also while hidden.
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      int x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(w, &x, &y);
      gtk_window_get_size(w, &width, &height);
      // The window's centre decides: at x 1900 and 800 wide it is 2300, on the second of two
      // monitors 1920 wide side by side.
      GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x + width / 2, y + height / 2);
      // GTK wants the monitor's number where GDK gave an object, so it is looked up by pointer;
      // without a match the first monitor is used.
      int index = 0;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        if (gdk_display_get_monitor(display, i) == monitor) index = i;
      gtk_window_fullscreen_on_monitor(w, gtk_widget_get_screen(GTK_WIDGET(w)), index);
    }
    std::lock_guard lock(cache_mutex_);
    fullscreen_ = on;
    return {};
  });
}

Result<void> GtkHostWindow::center() {
  return on_main([](GtkWindow* w) -> Result<void> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
    // A window not yet realized has no GdkWindow to locate, so the primary monitor stands in, and
    // the first one where none is primary.
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return make_error("no monitor to centre the window on");
    GdkRectangle area;
    // The work area leaves out panels, so its origin counts: for 1920 x 1040 at (0, 40), an 800 x
    // 600 window goes to (560, 260).
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return {};
  });
}

Result<void> GtkHostWindow::show() {
  return on_main([](GtkWindow* w) -> Result<void> {
    gtk_widget_show(GTK_WIDGET(w));
    return {};
  });
}

Result<void> GtkHostWindow::show_async() {
  if (host_.self.is_main_thread()) return show();
  std::weak_ptr<GtkHostWindow> weak = weak_from_this();
  // Returns without waiting, so the result tells only whether the call was posted. The weak
  // reference does not prolong the window's life, and one closed in the meantime is left alone.
  return host_.self.post([weak] {
    if (auto self = weak.lock(); self && self->window_) gtk_widget_show(GTK_WIDGET(self->window_));
  });
}

Result<void> GtkHostWindow::hide() {
  return on_main([](GtkWindow* w) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(w));
    return {};
  });
}

Result<void> GtkHostWindow::set_focus() {
  return on_main([](GtkWindow* w) -> Result<void> {
    gtk_window_present(w);
    return {};
  });
}

Result<void> GtkHostWindow::close() {
  return on_main([](GtkWindow* w) -> Result<void> {
    gtk_window_close(w);  // delete-event: the close listener may hold it back
    return {};
  });
}

Result<void> GtkHostWindow::destroy() {
  return on_main([](GtkWindow* w) -> Result<void> {
    // Sends no delete-event, so neither page nor listener can hold it back; on_destroy() runs
    // within this call.
    gtk_widget_destroy(GTK_WIDGET(w));
    return {};
  });
}

Result<void> GtkHostWindow::minimize() {
  return on_main([](GtkWindow* w) -> Result<void> {
    gtk_window_iconify(w);
    return {};
  });
}

Result<void> GtkHostWindow::toggle_maximize() {
  return on_main([](GtkWindow* w) -> Result<void> {
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
    return {};
  });
}

Result<void> GtkHostWindow::start_dragging() {
  return on_main([this](GtkWindow* w) -> Result<void> {
    // Before any press, the defaults of Press apply: button 1 at (0, 0) with the current time.
    gtk_window_begin_move_drag(w, static_cast<gint>(last_press_.button), last_press_.root_x, last_press_.root_y,
                               last_press_.time);
    return {};
  });
}

Result<bool> GtkHostWindow::is_fullscreen() {
  std::lock_guard lock(cache_mutex_);
  // Stands for a null window_, which may be read on the main thread only.
  if (destroyed_) return make_error(kWindowClosedError);
  return fullscreen_;
}

Result<PhysicalSize> GtkHostWindow::inner_size() const {
  std::lock_guard lock(cache_mutex_);
  if (destroyed_) return make_error(kWindowClosedError);
  return inner_size_;
}

// Cannot fail: a closed window still gives its last known scale.
double GtkHostWindow::scale_factor() const {
  std::lock_guard lock(cache_mutex_);
  return scale_;
}

bool GtkHostWindow::is_visible() const {
  std::lock_guard lock(cache_mutex_);
  return visible_;
}

std::optional<Monitor> GtkHostWindow::current_monitor() {
  std::optional<Monitor> found;
  (void)on_main([&](GtkWindow* w) -> Result<void> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
    GdkMonitor* monitor = nullptr;
    // A window not yet realized is located by its top left corner, where set_fullscreen() goes by
    // the centre.
    if (gdk_window) {
      monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    } else {
      int x = 0, y = 0;
      gtk_window_get_position(w, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (monitor) found = monitor_from_gdk(monitor);
    return {};
  });
  return found;
}

std::optional<NativeWindowHandle> GtkHostWindow::native_handle() {
  std::optional<NativeWindowHandle> handle;
  (void)on_main([&](GtkWindow* w) -> Result<void> {
    // An output window hands out its layer, which lies above the page, and other windows their
    // toplevel. Realizing makes the X window without showing it; off X11 the handle stays empty.
    if (native_layer_) {
      handle = native_layer_handle(native_layer_);
      return {};
    }
    gtk_widget_realize(GTK_WIDGET(w));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return {};
    handle = x11_window_handle(gdk_window);
    return {};
  });
  return handle;
}

Result<void> GtkHostWindow::set_native_layer_visible(bool on) {
  // Captures only `on` and takes the layer as an argument, so the posted call can read
  // native_layer_ when its turn comes. It is null for windows without a layer and after
  // destruction, and then nothing happens.
  auto apply = [on](GtkWidget* layer) {
    if (!layer) return;
    if (on) gtk_widget_show(layer);
    else gtk_widget_hide(layer);
  };
  if (host_.self.is_main_thread()) {
    if (!window_) return make_error(kWindowClosedError);
    apply(native_layer_);
    return {};
  }
  std::weak_ptr<GtkHostWindow> weak = weak_from_this();
  return host_.self.post([weak, apply] {
    if (auto self = weak.lock()) apply(self->native_layer_);
  });
}

}  // namespace qiro::webview
