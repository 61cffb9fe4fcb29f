#pragma once
// Inside GtkHost: shared by its source files, not by users of the layer.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/webview/asset_scope.h"
#include "platform/webview/asset_server.h"
#include "platform/webview/dialogs.h"
#include "platform/webview/gtk_host.h"

namespace qiro::webview {

class GtkHostWindow;

// The native dialogs, parented to the calling window.
class GtkDialogs final : public DialogService {
 public:
  explicit GtkDialogs(GtkHost::Impl& host) : host_(host) {}
  void open(const std::string& window_label, const OpenDialogOptions& options,
            std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save(const std::string& window_label, const SaveDialogOptions& options,
            std::function<void(std::optional<std::string>)> done) override;
  void message(const std::string& window_label, const MessageDialogOptions& options,
               std::function<void()> done) override;

 private:
  GtkHost::Impl& host_;
};

struct GtkHost::Impl {
  explicit Impl(GtkHost& owner) : self(owner), dialogs(*this) {}

  GtkHost& self;
  GtkHostOptions options;
  std::thread::id main_thread;
  GMainLoop* loop = nullptr;
  WebKitWebContext* context = nullptr;
  std::shared_ptr<AssetScope> scope = std::make_shared<AssetScope>();
  std::unique_ptr<AssetServer> asset_server;
  std::filesystem::path local_data_dir;
  std::string display_name;  // of GTK's display, kept for other threads
  GtkDialogs dialogs;

  // Guards the task queue, the registry and the two callbacks.
  mutable std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool drain_scheduled = false;
  bool loop_ended = false;
  int exit_status = 0;
  std::map<std::string, std::shared_ptr<GtkHostWindow>> windows;
  CommandHandler handler;
  WindowEventListener listener;

  void drain_queue();
  void end_loop();
  std::shared_ptr<GtkHostWindow> window(const std::string& label) const;
  std::shared_ptr<GtkHostWindow> window_of_view(WebKitWebView* view) const;  // main thread
  GtkWindow* gtk_window_of(const std::string& label) const;                  // main thread
  // Main thread: the listener, then whether the close may go ahead.
  bool deliver_window_event(const WindowEvent& event);
  void window_destroyed(const std::string& label);
  void run_script_in(GtkHostWindow& window, const std::string& script);
  std::string page_script_for(const std::string& label) const;
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void handle_ipc(WebKitURISchemeRequest* request, std::string command);
  WebKitWebView* main_view() const;
};

Monitor monitor_from_gdk(GdkMonitor* monitor);
// Finishes a qiro:// request with a body; main thread.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           GBytes* body);

}  // namespace qiro::webview
