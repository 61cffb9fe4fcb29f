#pragma once
// A Host without a display, for tests of the dispatcher and the command
// bodies. Everything is recorded and every answer can be injected.
//
//   FakeHost host;                                   // the creating thread is the main thread
//   host.set_monitors({...}); host.set_primary_monitor(...);
//   auto main = host.add_window({.label = "main"});  // a window that already exists
//   host.set_command_handler(dispatcher);
//   auto call = host.invoke("get_displays");         // routed like a page's request
//   call->wait(); call->ok(); call->body();          // body: JSON text, or the error as a JSON string
//   main->operations();                              // {"set_size(1280x800)", "center", ...}
//
// Folders: the resource folder is "/opt/qiro"; the local data folder is a
// fresh temporary one, made by the first command that needs it and removed
// with the host.
//
// Posting: inline by default (post() runs the task at once on the calling
// thread). With set_post_mode(PostMode::Queued) tasks wait until the test calls
// run_queued() (on any thread; it runs them there, in order, including tasks
// posted while they run). After end_loop() every post fails with kLoopEndedError.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/webview/asset_scope.h"
#include "platform/webview/dialogs.h"
#include "platform/webview/host.h"
#include "platform/webview/plugin_commands.h"

namespace qiro::webview {

class FakeHost;

// One window as a record. Operations succeed and change the record unless
// fail_operation() named them; each call, failed or not, is appended to
// operations() in the forms:
//   set_decorations(false) set_shadow(true) set_skip_taskbar(true)
//   set_position(-1920,0) set_size(1920x1080) set_logical_size(1280x800)
//   set_fullscreen(true) center show hide set_focus close destroy minimize
//   toggle_maximize start_dragging show_async
class FakeWindow : public Window {
 public:
  FakeWindow(FakeHost& host, WindowOptions options, uint64_t id);

  // Test controls.
  const WindowOptions& options() const { return options_; }
  std::vector<std::string> operations() const;
  void clear_operations();
  // Makes every later call of this operation (name without arguments, e.g.
  // "set_size") fail with the text.
  void fail_operation(const std::string& name, std::string error_text);
  void set_inner_size(PhysicalSize size);
  void set_scale_factor(double scale);
  void set_monitor(std::optional<Monitor> monitor);

  // Recorded state.
  bool visible() const;
  bool fullscreen() const;
  bool decorations() const;
  bool skip_taskbar() const;
  bool minimized() const;
  bool maximized() const;
  bool focused() const;
  bool closed() const;  // closed by close() (not prevented) or destroy()
  bool page_decides_close() const;
  std::optional<PhysicalPosition> position() const;  // set by set_position only

  // Window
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
  std::optional<NativeWindowHandle> native_handle() override { return std::nullopt; }
  Result<void> set_native_layer_visible(bool on) override;
  bool native_layer_visible() const;
  // While set, close() sends kCloseRequestedEvent to this window's page
  // (recorded in the host's emitted()) and the window stays.
  void set_page_decides_close(bool on) override;

 private:
  // Records the call; the error when the operation was told to fail.
  Result<void> record(const std::string& name, const std::string& call);
  void mark_closed();

  FakeHost& host_;
  const WindowOptions options_;
  const uint64_t id_;
  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
  std::map<std::string, std::string> failures_;
  PhysicalSize inner_size_;
  double scale_factor_ = 1.0;
  std::optional<Monitor> monitor_;
  std::optional<PhysicalPosition> position_;
  bool visible_, fullscreen_ = false, decorations_, skip_taskbar_, minimized_ = false, maximized_ = false,
      focused_ = false, closed_ = false, native_layer_visible_ = false, page_decides_close_ = false;
};

// The answer a driven IPC request received.
class CapturedAnswer {
 public:
  // Waits up to the timeout for the answer; false when none came.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool answered() const;
  bool ok() const;           // resolved (as opposed to rejected)
  std::string body() const;  // JSON text; an error is a JSON string
  std::string error() const; // the error text of a rejection ("" when resolved)
  int times_answered() const;

 private:
  friend class FakeHost;
  void set(bool ok, std::string body);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int count_ = 0;
  bool ok_ = false;
  std::string body_;
};

// Records the dialog calls and answers them with the injected values, at once
// (through post(), so queued mode holds them back too).
class FakeDialogs : public DialogService {
 public:
  explicit FakeDialogs(Host& host) : host_(host) {}
  void set_open_answer(std::optional<std::vector<std::string>> paths);
  void set_save_answer(std::optional<std::string> path);
  std::vector<OpenDialogOptions> open_calls() const;
  std::vector<SaveDialogOptions> save_calls() const;
  std::vector<MessageDialogOptions> message_calls() const;

  void open(const std::string& window_label, const OpenDialogOptions& options,
            std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save(const std::string& window_label, const SaveDialogOptions& options,
            std::function<void(std::optional<std::string>)> done) override;
  void message(const std::string& window_label, const MessageDialogOptions& options,
               std::function<void()> done) override;

 private:
  Host& host_;
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> open_answer_;
  std::optional<std::string> save_answer_;
  std::vector<OpenDialogOptions> open_calls_;
  std::vector<SaveDialogOptions> save_calls_;
  std::vector<MessageDialogOptions> message_calls_;
};

struct EmittedEvent {
  std::string event;
  nlohmann::json payload;
  std::optional<std::string> target_label;  // set by emit_to (plugin:event|emit_to)
};

class FakeHost : public Host {
 public:
  enum class PostMode { Inline, Queued };

  FakeHost();
  ~FakeHost() override;

  // Main loop.
  void set_post_mode(PostMode mode);
  size_t run_queued();  // runs queued tasks until none is left; answers how many ran
  size_t queued_count() const;
  void end_loop();  // later posts fail with kLoopEndedError
  std::optional<int> exit_status() const;  // set by exit()

  // Windows.
  std::shared_ptr<FakeWindow> add_window(const WindowOptions& options);  // as if built earlier
  std::shared_ptr<FakeWindow> fake_window(const std::string& label);  // also closed ones
  std::vector<WindowOptions> built_windows() const;  // options of every build_window call, in order
  void fail_build(std::optional<std::string> error_text);  // build_window fails with it
  // Delivers a window event to the listener as the platform would; for
  // CloseRequested answers whether the close went ahead (not prevented).
  bool deliver_window_event(const WindowEvent& event);

  // Monitors.
  void set_monitors(std::vector<Monitor> monitors);
  void fail_monitors(std::optional<std::string> error_text);
  void set_primary_monitor(std::optional<Monitor> monitor);

  // Events, folders, asset scope.
  std::vector<EmittedEvent> emitted() const;
  void set_resource_dir(Result<std::filesystem::path> dir);
  void set_app_local_data_dir(Result<std::filesystem::path> dir);
  std::vector<std::filesystem::path> allowed_asset_dirs() const;
  void fail_allow_asset_directory(std::optional<std::string> error_text);
  // Whether the asset protocol would serve this path now (folders and files
  // allowed so far; the configured scope is not part of the fake).
  bool asset_scope_allows(const std::filesystem::path& path) const;

  // IPC, routed as GtkHost routes a page's request: "plugin:..." commands to
  // the layer (checked against the grants set here; none by default), the
  // rest to the command handler, "Command {} not found" when it declines.
  void set_plugin_grants(PluginGrants grants);
  std::shared_ptr<CapturedAnswer> invoke(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                                         const std::string& window_label = "main",
                                         std::map<std::string, std::string> headers = {});
  std::shared_ptr<CapturedAnswer> invoke_bytes(const std::string& command, std::vector<uint8_t> bytes,
                                               const std::string& window_label = "main",
                                               std::map<std::string, std::string> headers = {});
  std::shared_ptr<CapturedAnswer> invoke_payload(const std::string& command, Payload payload,
                                                 const std::string& window_label,
                                                 std::map<std::string, std::string> headers);
  // Builds a request whose responder fills `answer`, for handing to a handler directly.
  static IpcRequest make_request(const std::string& command, Payload payload, const std::string& window_label,
                                 std::shared_ptr<CapturedAnswer> answer,
                                 std::map<std::string, std::string> headers = {});
  FakeDialogs& dialogs() { return dialogs_; }

  // Host
  void set_command_handler(CommandHandler handler) override;
  void set_window_event_listener(WindowEventListener listener) override;
  bool is_main_thread() const override;
  Result<void> post(std::function<void()> task) override;
  Result<void> call_on_main(std::function<void()> task) override;
  void exit(int status) override;
  std::shared_ptr<Window> find_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  Result<std::shared_ptr<Window>> build_window(const WindowOptions& options) override;
  Result<std::vector<Monitor>> available_monitors() override;
  std::optional<Monitor> primary_monitor() override;
  Result<void> emit(const std::string& event, const nlohmann::json& payload) override;
  Result<void> emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) override;
  Result<std::filesystem::path> resource_dir() override;
  Result<std::filesystem::path> app_local_data_dir() override;
  Result<void> allow_asset_directory(const std::filesystem::path& dir) override;
  Result<void> allow_asset_file(const std::filesystem::path& file) override;

 private:
  friend class FakeWindow;
  void window_closed(const std::string& label);

  const std::thread::id main_thread_;
  const std::filesystem::path own_folder_;  // holds the default local data folder; removed with the host
  mutable std::mutex mutex_;
  std::condition_variable queue_changed_;
  PostMode post_mode_ = PostMode::Inline;
  std::deque<std::function<void()>> queue_;
  bool loop_ended_ = false;
  std::optional<int> exit_status_;
  uint64_t next_window_id_ = 1;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;        // open ones
  std::map<std::string, std::shared_ptr<FakeWindow>> every_window_;  // also closed ones
  std::vector<WindowOptions> built_;
  std::optional<std::string> build_error_;
  std::vector<Monitor> monitors_;
  std::optional<std::string> monitors_error_;
  std::optional<Monitor> primary_;
  std::vector<EmittedEvent> emitted_;
  Result<std::filesystem::path> resource_dir_;
  Result<std::filesystem::path> app_local_data_dir_;
  std::vector<std::filesystem::path> allowed_dirs_;
  AssetScope scope_;
  std::optional<std::string> allow_error_;
  CommandHandler handler_;
  PluginGrants plugin_grants_;
  WindowEventListener listener_;
  std::recursive_mutex inline_mutex_;  // inline posts from several threads run one at a time
  FakeDialogs dialogs_;
};

}  // namespace qiro::webview
