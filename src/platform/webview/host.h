#pragma once
// The application host as the shell and the command bodies see it: the main
// loop, windows by label, monitors, events to the pages, folders, the asset
// scope and the IPC requests. GtkHost (gtk_host.h) is the real one on GTK 3 +
// WebKitGTK; FakeHost (fake_host.h) records everything for tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro::webview {

// What post() answers once the main loop has ended.
inline constexpr const char* kLoopEndedError = "the event loop is no longer running";

// While a window's page listens for this event, the page decides that
// window's close requests: the request reaches the page as this event, the
// window stays, and the page ends it with destroy() (plugin:window|destroy).
inline constexpr const char* kCloseRequestedEvent = "qiro://close-requested";

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// One monitor as the platform reports it, in physical pixels.
struct Monitor {
  std::optional<std::string> name;  // RandR connector name where there is one
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
};

// Everything a window can be built with. Sizes and positions are logical.
struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // relative to qiro://localhost/, may carry a query
  std::string title = "QIRO";
  std::optional<LogicalPosition> position;
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool shadow = true;
  bool skip_taskbar = false;
  bool transparent = false;
  bool visible = true;
  bool focus = true;
  bool file_drops = false;
  uint32_t background_rgba = 0xffffffff;  // 0xRRGGBBAA
};

// Native handles a GPU surface is created from (X11 window on this platform).
// The window is known to the X server by the time the handle is answered, so
// another connection to the same display may use it at once.
struct NativeWindowHandle {
  std::string display_name;  // the X display, as another connection opens it
  unsigned long window = 0;  // X11 Window
};

// A window and its webview. Operations may be called from any thread: off the
// main thread they are posted and waited for, except where noted. Failures
// come back as the layer's error texts.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual uint64_t id() const = 0;

  virtual Result<void> set_decorations(bool on) = 0;
  virtual Result<void> set_shadow(bool on) = 0;
  virtual Result<void> set_skip_taskbar(bool on) = 0;
  virtual Result<void> set_position(PhysicalPosition position) = 0;
  virtual Result<void> set_size(PhysicalSize size) = 0;
  virtual Result<void> set_logical_size(LogicalSize size) = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;  // on the monitor the window is on
  virtual Result<void> center() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> close() = 0;  // a request: passes through the close-requested event
  virtual Result<void> destroy() = 0;  // closes without the event
  virtual Result<void> minimize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> start_dragging() = 0;
  virtual Result<bool> is_fullscreen() = 0;

  // Read from a cache the main thread keeps current: never waits.
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual double scale_factor() const = 0;
  virtual bool is_visible() const = 0;
  virtual std::optional<Monitor> current_monitor() = 0;

  // Posted without waiting when called off the main thread.
  virtual Result<void> show_async() = 0;

  // A projection output window's drawable: a native child window above the
  // page, input-transparent. Other windows answer their toplevel.
  virtual std::optional<NativeWindowHandle> native_handle() = 0;
  // Shows or hides that child (while a native renderer exists); posted
  // without waiting when called off the main thread. Windows without one
  // ignore it.
  virtual Result<void> set_native_layer_visible(bool) { return {}; }

  // Main thread. Whether the page listens for kCloseRequestedEvent; a page
  // that loads anew, or whose process is gone, listens for nothing. Windows
  // without a page ignore it.
  virtual void set_page_decides_close(bool) {}
};

// The one answer of an IPC request. Safe to call from any thread; only the
// first call counts.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json_body)>;
  Responder() = default;
  explicit Responder(Sink sink);

  // json_body is the JSON text of the answer.
  void resolve(std::string json_body) const;
  // The page's promise rejects with this text.
  void reject(const std::string& error_text) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using Payload = std::variant<nlohmann::json, std::vector<uint8_t>>;

struct IpcRequest {
  std::string command;
  Payload payload = nlohmann::json::object();
  std::map<std::string, std::string> headers;  // names in lower case
  std::string window_label;
  Responder responder;
};

// PageRestarted: the window's web process died (its page is loaded again,
// unless it died too often); nothing the old page started is anyone's now.
enum class WindowEventKind { CloseRequested, Destroyed, Focused, Resized, Moved, PageRestarted };

struct WindowEvent {
  WindowEventKind kind;
  std::string label;
};

// A close request can be held back by the listener.
class CloseRequestApi {
 public:
  virtual ~CloseRequestApi() = default;
  virtual void prevent_close() = 0;
};

// Handles one program command; false when the name is not a command.
using CommandHandler = std::function<bool(IpcRequest&&)>;
// Called on the main thread for every window event; the CloseRequestApi is
// given (non-null) with CloseRequested only.
using WindowEventListener = std::function<void(const WindowEvent&, CloseRequestApi*)>;

class Host {
 public:
  virtual ~Host() = default;

  // Installed once at start-up, before any window exists.
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual void set_window_event_listener(WindowEventListener listener) = 0;

  // Main loop.
  virtual bool is_main_thread() const = 0;
  // Fails with a text once the loop has ended.
  virtual Result<void> post(std::function<void()> task) = 0;
  // Inline on the main thread; otherwise posted and waited for.
  virtual Result<void> call_on_main(std::function<void()> task) = 0;
  virtual void exit(int status) = 0;

  // Windows. build_window must run on the main thread.
  virtual std::shared_ptr<Window> find_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Result<std::shared_ptr<Window>> build_window(const WindowOptions& options) = 0;

  // Monitors in enumeration order.
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;

  // Sends a named event to every page; any thread.
  virtual Result<void> emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Sends a named event to the page of one window; any thread.
  virtual Result<void> emit_to(const std::string& label, const std::string& event,
                               const nlohmann::json& payload) = 0;

  // Folders.
  virtual Result<std::filesystem::path> resource_dir() = 0;
  virtual Result<std::filesystem::path> app_local_data_dir() = 0;

  // Lets the asset protocol serve a further folder and everything below it.
  virtual Result<void> allow_asset_directory(const std::filesystem::path& dir) = 0;
  // Lets it serve one more file, and nothing beside or below it: a file the
  // user chose. Fails for a relative path, a folder or a missing file.
  virtual Result<void> allow_asset_file(const std::filesystem::path& file) = 0;

  // The X display the windows live on, for a connection of another layer's
  // own (the GPU's); none where there is no window system.
  virtual std::optional<std::string> native_display_name() const { return std::nullopt; }
};

}  // namespace qiro::webview
