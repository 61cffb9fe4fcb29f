/*
 * Keeps windows, dialogs, events and settings in memory, so that commands can run without a
 * display and their effects can be read back. A command enters through invoke or invoke_bytes,
 * which pass it to the router and return a CapturedAnswer that the responder fills, perhaps later.
 * Window operations are logged before they take effect, and dialogs answer through the host's
 * post, which runs a task inline or queues it for run_queued. Listeners, tasks and command
 * handlers are called with the host's state mutex released, so they may call back into the host.
 */
#include "platform/webview/fake_host.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>

#include "platform/webview/ipc_router.h"

namespace qiro::webview {
namespace {

std::string bool_text(bool on) { return on ? "true" : "false"; }

std::string number_text(double value) {
  std::string text = nlohmann::json(value).dump();
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

// ---- FakeWindow

FakeWindow::FakeWindow(FakeHost& host, WindowOptions options, uint64_t id)
    : host_(host),
      options_(std::move(options)),
      id_(id),
      inner_size_{static_cast<uint32_t>(std::lround(options_.size.width)),
                  static_cast<uint32_t>(std::lround(options_.size.height))},
      visible_(options_.visible),
      decorations_(options_.decorations),
      skip_taskbar_(options_.skip_taskbar) {}

// Logs the call before looking for a planned failure, so a failing operation still shows up in
// operations(). `name` is the bare key that fail_operation uses, while `call` also carries the
// arguments.
Result<void> FakeWindow::record(const std::string& name, const std::string& call) {
  std::lock_guard lock(mutex_);
  operations_.push_back(call);
  if (auto it = failures_.find(name); it != failures_.end()) return make_error(it->second);
  return {};
}

std::vector<std::string> FakeWindow::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

void FakeWindow::clear_operations() {
  std::lock_guard lock(mutex_);
  operations_.clear();
}

// The entry is not used up: each later call of that name fails too, and a second text for the same
// name replaces the first.
void FakeWindow::fail_operation(const std::string& name, std::string error_text) {
  std::lock_guard lock(mutex_);
  failures_[name] = std::move(error_text);
}

void FakeWindow::set_inner_size(PhysicalSize size) {
  std::lock_guard lock(mutex_);
  inner_size_ = size;
}

void FakeWindow::set_scale_factor(double scale) {
  std::lock_guard lock(mutex_);
  scale_factor_ = scale;
}

void FakeWindow::set_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mutex_);
  monitor_ = std::move(monitor);
}

// Each getter returns a copy taken under the lock, so the answer can be out of date as soon as
// another thread changes the window.
#define QIRO_FAKE_GETTER(type, name, field) \
  type FakeWindow::name() const {           \
    std::lock_guard lock(mutex_);           \
    return field;                           \
  }
QIRO_FAKE_GETTER(bool, visible, visible_)
QIRO_FAKE_GETTER(bool, fullscreen, fullscreen_)
QIRO_FAKE_GETTER(bool, decorations, decorations_)
QIRO_FAKE_GETTER(bool, skip_taskbar, skip_taskbar_)
QIRO_FAKE_GETTER(bool, minimized, minimized_)
QIRO_FAKE_GETTER(bool, maximized, maximized_)
QIRO_FAKE_GETTER(bool, focused, focused_)
QIRO_FAKE_GETTER(bool, closed, closed_)
QIRO_FAKE_GETTER(std::optional<PhysicalPosition>, position, position_)
QIRO_FAKE_GETTER(double, scale_factor, scale_factor_)
QIRO_FAKE_GETTER(bool, is_visible, visible_)
QIRO_FAKE_GETTER(bool, native_layer_visible, native_layer_visible_)
#undef QIRO_FAKE_GETTER

// Records the call, then applies `change` under the lock when it did not fail.
#define QIRO_FAKE_OP(name, call, change)            \
  {                                                  \
    auto result = record(name, call);                \
    if (!result) return result;                      \
    std::lock_guard lock(mutex_);                    \
    change;                                          \
    return {};                                       \
  }

Result<void> FakeWindow::set_decorations(bool on) QIRO_FAKE_OP("set_decorations", "set_decorations(" + bool_text(on) + ")", decorations_ = on)
Result<void> FakeWindow::set_shadow(bool on) QIRO_FAKE_OP("set_shadow", "set_shadow(" + bool_text(on) + ")", (void)0)
Result<void> FakeWindow::set_skip_taskbar(bool on) QIRO_FAKE_OP("set_skip_taskbar", "set_skip_taskbar(" + bool_text(on) + ")", skip_taskbar_ = on)
Result<void> FakeWindow::set_position(PhysicalPosition p)
    QIRO_FAKE_OP("set_position", "set_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")", position_ = p)
Result<void> FakeWindow::set_size(PhysicalSize s)
    QIRO_FAKE_OP("set_size", "set_size(" + std::to_string(s.width) + "x" + std::to_string(s.height) + ")", inner_size_ = s)
Result<void> FakeWindow::set_logical_size(LogicalSize s)
    QIRO_FAKE_OP("set_logical_size", "set_logical_size(" + number_text(s.width) + "x" + number_text(s.height) + ")",
                 (inner_size_ = {static_cast<uint32_t>(std::lround(s.width * scale_factor_)),
                                 static_cast<uint32_t>(std::lround(s.height * scale_factor_))}))
Result<void> FakeWindow::set_fullscreen(bool on) QIRO_FAKE_OP("set_fullscreen", "set_fullscreen(" + bool_text(on) + ")", fullscreen_ = on)
Result<void> FakeWindow::center() QIRO_FAKE_OP("center", "center", (void)0)
Result<void> FakeWindow::show() QIRO_FAKE_OP("show", "show", visible_ = true)
Result<void> FakeWindow::show_async() QIRO_FAKE_OP("show_async", "show_async", visible_ = true)
Result<void> FakeWindow::hide() QIRO_FAKE_OP("hide", "hide", visible_ = false)
Result<void> FakeWindow::set_focus() QIRO_FAKE_OP("set_focus", "set_focus", focused_ = true)
Result<void> FakeWindow::minimize() QIRO_FAKE_OP("minimize", "minimize", minimized_ = true)
Result<void> FakeWindow::toggle_maximize() QIRO_FAKE_OP("toggle_maximize", "toggle_maximize", maximized_ = !maximized_)
Result<void> FakeWindow::start_dragging() QIRO_FAKE_OP("start_dragging", "start_dragging", (void)0)
Result<void> FakeWindow::set_native_layer_visible(bool on)
    QIRO_FAKE_OP("set_native_layer_visible", "set_native_layer_visible(" + bool_text(on) + ")", native_layer_visible_ = on)
#undef QIRO_FAKE_OP

Result<void> FakeWindow::close() {
  // A planned failure ends the close here: no event goes out and the window stays open.
  if (auto result = record("close", "close"); !result) return result;
  // The page is only told of the request and the window stays open; destroy() is the way to close
  // it without asking again.
  if (page_decides_close()) return host_.emit_to(label(), kCloseRequestedEvent, nlohmann::json::object());
  // True means that no listener prevented the close, which is also the answer when no listener is
  // set.
  if (host_.deliver_window_event({WindowEventKind::CloseRequested, label()})) mark_closed();
  return {};
}

void FakeWindow::set_page_decides_close(bool on) {
  std::lock_guard lock(mutex_);
  page_decides_close_ = on;
}

bool FakeWindow::page_decides_close() const {
  std::lock_guard lock(mutex_);
  // Once closed, a window no longer leaves the decision to its page, so a late close() emits no
  // further request to it.
  return page_decides_close_ && !closed_;
}

// Skips both the page and the CloseRequested event, so nothing can prevent it except a planned
// failure of "destroy".
Result<void> FakeWindow::destroy() {
  if (auto result = record("destroy", "destroy"); !result) return result;
  mark_closed();
  return {};
}

void FakeWindow::mark_closed() {
  {
    std::lock_guard lock(mutex_);
    // Testing and setting the flag under one lock lets a single caller through, so repeated or
    // concurrent closes deliver Destroyed once.
    if (closed_) return;
    closed_ = true;
    visible_ = false;
  }
  // Runs after the lock is released, because the listener may call methods of this window that
  // take the same mutex. The host forgets the window first, so a listener handling Destroyed no
  // longer finds it through find_window.
  host_.window_closed(label());
  host_.deliver_window_event({WindowEventKind::Destroyed, label()});
}

Result<bool> FakeWindow::is_fullscreen() {
  std::lock_guard lock(mutex_);
  return fullscreen_;
}

Result<PhysicalSize> FakeWindow::inner_size() const {
  std::lock_guard lock(mutex_);
  // Unlike the plain getters, which go on reporting the last state, this one fails once the window
  // is closed.
  if (closed_) return make_error("window is closed: " + options_.label);
  return inner_size_;
}

std::optional<Monitor> FakeWindow::current_monitor() {
  std::lock_guard lock(mutex_);
  return monitor_;
}

// ---- CapturedAnswer

void CapturedAnswer::set(bool ok, std::string body) {
  {
    std::lock_guard lock(mutex_);
    // Only the first answer is kept, but the count goes on rising so that times_answered can
    // reveal a command that answered twice.
    if (count_++ == 0) {
      ok_ = ok;
      body_ = std::move(body);
    }
  }
  changed_.notify_all();
}

bool CapturedAnswer::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is checked before sleeping and after each wake-up, so an answer that came before
  // the wait is seen and a spurious wake-up is ignored. The result is false when the time runs out
  // without an answer.
  return changed_.wait_for(lock, timeout, [this] { return count_ > 0; });
}

bool CapturedAnswer::answered() const {
  std::lock_guard lock(mutex_);
  return count_ > 0;
}

// False both for an error and for no answer yet; answered() tells the two apart.
bool CapturedAnswer::ok() const {
  std::lock_guard lock(mutex_);
  return count_ > 0 && ok_;
}

std::string CapturedAnswer::body() const {
  std::lock_guard lock(mutex_);
  return body_;
}

std::string CapturedAnswer::error() const {
  std::lock_guard lock(mutex_);
  // An empty text can mean success or no answer yet, so it does not prove that the command
  // succeeded.
  if (count_ == 0 || ok_) return "";
  // With exceptions turned off, text that is not JSON parses to a discarded value, which is not a
  // string. So the body "boom" in JSON quotes gives boom without them, while an object or plain
  // text is returned unchanged.
  auto parsed = nlohmann::json::parse(body_, nullptr, false);
  return parsed.is_string() ? parsed.get<std::string>() : body_;
}

int CapturedAnswer::times_answered() const {
  std::lock_guard lock(mutex_);
  return count_;
}

// ---- FakeDialogs

void FakeDialogs::set_open_answer(std::optional<std::vector<std::string>> paths) {
  // The answer stays in place for each later open dialog until it is replaced; an empty optional
  // plays a cancelled dialog.
  std::lock_guard lock(mutex_);
  open_answer_ = std::move(paths);
}

void FakeDialogs::set_save_answer(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  save_answer_ = std::move(path);
}

std::vector<OpenDialogOptions> FakeDialogs::open_calls() const {
  std::lock_guard lock(mutex_);
  return open_calls_;
}

std::vector<SaveDialogOptions> FakeDialogs::save_calls() const {
  std::lock_guard lock(mutex_);
  return save_calls_;
}

std::vector<MessageDialogOptions> FakeDialogs::message_calls() const {
  std::lock_guard lock(mutex_);
  return message_calls_;
}

void FakeDialogs::open(const std::string&, const OpenDialogOptions& options,
                       std::function<void(std::optional<std::vector<std::string>>)> done) {
  // Copied when the dialog opens, so a later set_open_answer does not change a reply that is still
  // queued. The lock ends before the post, since `done` may run inside it and read these dialogs.
  // After the loop has ended, the post is refused and `done` is not called.
  decltype(open_answer_) answer;
  {
    std::lock_guard lock(mutex_);
    open_calls_.push_back(options);
    answer = open_answer_;
  }
  (void)host_.post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void FakeDialogs::save(const std::string&, const SaveDialogOptions& options,
                       std::function<void(std::optional<std::string>)> done) {
  decltype(save_answer_) answer;
  {
    std::lock_guard lock(mutex_);
    save_calls_.push_back(options);
    // As in open(), the reply is fixed at the time of the call, even if the task waits in the
    // queue.
    answer = save_answer_;
  }
  (void)host_.post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void FakeDialogs::message(const std::string&, const MessageDialogOptions& options, std::function<void()> done) {
  {
    // The options are logged before `done` is posted, so the callback already finds its own call
    // in message_calls().
    std::lock_guard lock(mutex_);
    message_calls_.push_back(options);
  }
  (void)host_.post(std::move(done));
}

// ---- FakeHost

namespace {

// A name no other fake host of any process has; nothing is made there until
// a command makes it.
std::filesystem::path own_temporary_folder() {
  // Atomic, so hosts made on different threads get different numbers: process 4242 ends its first
  // two names in 4242-0 and 4242-1.
  static std::atomic<uint64_t> made{0};
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return temp / ("qiro-fake-host-" + std::to_string(getpid()) + "-" + std::to_string(made++));
}

}  // namespace

// The constructing thread becomes the main thread for is_main_thread(). Members are initialised in
// the order of their declaration, so own_folder_ must be declared before app_local_data_dir_,
// which is built from it.
FakeHost::FakeHost()
    : main_thread_(std::this_thread::get_id()),
      own_folder_(own_temporary_folder()),
      resource_dir_(std::filesystem::path("/opt/qiro")),
      app_local_data_dir_(own_folder_ / "com.qiro.app"),
      dialogs_(*this) {}

FakeHost::~FakeHost() {
  std::error_code ignored;
  // The error_code form does not throw for a file system error, and a folder that was never made
  // is no error. Folders set through set_app_local_data_dir are left alone unless they lie inside
  // this one.
  std::filesystem::remove_all(own_folder_, ignored);
}

void FakeHost::set_post_mode(PostMode mode) {
  std::lock_guard lock(mutex_);
  post_mode_ = mode;
}

// Runs tasks in the order they were posted, on the calling thread, and returns how many ran. Tasks
// that a running task posts are run in the same call, so a task that keeps posting itself would
// keep this from returning.
size_t FakeHost::run_queued() {
  size_t count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return count;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is no longer held here, so the task may post more work or read the host's state.
    task();
    ++count;
  }
}

size_t FakeHost::queued_count() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// Waiting tasks are dropped without being run, and post refuses new ones from then on. Both happen
// under one lock, so no task can slip into the queue in between.
void FakeHost::end_loop() {
  std::lock_guard lock(mutex_);
  loop_ended_ = true;
  queue_.clear();
}

std::optional<int> FakeHost::exit_status() const {
  std::lock_guard lock(mutex_);
  return exit_status_;
}

// Only notes the status for exit_status(); the process and the queue go on, and a later call
// overwrites the value.
void FakeHost::exit(int status) {
  std::lock_guard lock(mutex_);
  exit_status_ = status;
}

void FakeHost::set_plugin_grants(PluginGrants grants) {
  std::lock_guard lock(mutex_);
  plugin_grants_ = std::move(grants);
}

void FakeHost::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakeHost::set_window_event_listener(WindowEventListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

bool FakeHost::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Refuses the task after end_loop, queues it in Queued mode and otherwise runs it before
// returning. An inline task runs on the calling thread, so is_main_thread() can be false inside
// it.
Result<void> FakeHost::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (loop_ended_) return make_error(kLoopEndedError);
    if (post_mode_ == PostMode::Queued) {
      queue_.push_back(std::move(task));
      return {};
    }
  }
  // Lets inline tasks from different threads run one at a time, as they would on a real main
  // thread. The state mutex is already released, so the task can use the host.
  std::lock_guard inline_lock(inline_mutex_);
  task();
  return {};
}

Result<void> FakeHost::call_on_main(std::function<void()> task) {
  // Waiting here for a queued task would block the very thread that is expected to run the queue.
  if (is_main_thread()) {
    task();
    return {};
  }
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  auto result = post([task = std::move(task), done] {
    task();
    done->set_value();
  });
  // A refused task would never fulfil the promise, so the error must be returned before the wait.
  if (!result) return result;
  // In Queued mode this blocks until another thread reaches the task in run_queued.
  finished.wait();
  return {};
}

std::shared_ptr<FakeWindow> FakeHost::add_window(const WindowOptions& options) {
  std::lock_guard lock(mutex_);
  auto window = std::make_shared<FakeWindow>(*this, options, next_window_id_++);
  windows_[options.label] = window;
  // windows_ holds the open windows, while this map also keeps closed ones, so fake_window can
  // still inspect them. A new window with the same label takes the old one's place.
  every_window_[options.label] = window;
  return window;
}

std::shared_ptr<FakeWindow> FakeHost::fake_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = every_window_.find(label);
  return it == every_window_.end() ? nullptr : it->second;
}

std::vector<WindowOptions> FakeHost::built_windows() const {
  std::lock_guard lock(mutex_);
  return built_;
}

void FakeHost::fail_build(std::optional<std::string> error_text) {
  std::lock_guard lock(mutex_);
  build_error_ = std::move(error_text);
}

bool FakeHost::deliver_window_event(const WindowEvent& event) {
  // Lives only for this call, so a listener has to prevent the close before it returns and must
  // not keep the pointer.
  struct Api : CloseRequestApi {
    bool prevented = false;
    void prevent_close() override { prevented = true; }
  } api;
  WindowEventListener listener;
  {
    std::lock_guard lock(mutex_);
    // Called from a copy outside the lock, so the listener can use the host or even replace
    // itself.
    listener = listener_;
  }
  // Events other than CloseRequested come with a null pointer, since there is nothing to prevent.
  if (listener) listener(event, event.kind == WindowEventKind::CloseRequested ? &api : nullptr);
  return !api.prevented;
}

void FakeHost::window_closed(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::shared_ptr<Window> FakeHost::find_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> FakeHost::window_labels() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Result<std::shared_ptr<Window>> FakeHost::build_window(const WindowOptions& options) {
  {
    std::lock_guard lock(mutex_);
    // Logged before the checks, so built_windows() also lists attempts that failed. A planned
    // error is reported ahead of a label already in use.
    built_.push_back(options);
    if (build_error_) return make_error(*build_error_);
    if (windows_.count(options.label)) return make_error("a window with the label `" + options.label + "` already exists");
  }
  // Waits until the block above has released the mutex, because add_window takes it again. The
  // label of a closed window can be used anew, as window_closed removed it from windows_.
  return std::shared_ptr<Window>(add_window(options));
}

void FakeHost::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

void FakeHost::fail_monitors(std::optional<std::string> error_text) {
  std::lock_guard lock(mutex_);
  monitors_error_ = std::move(error_text);
}

void FakeHost::set_primary_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mutex_);
  primary_ = std::move(monitor);
}

Result<std::vector<Monitor>> FakeHost::available_monitors() {
  std::lock_guard lock(mutex_);
  // A planned error hides the list without clearing it; passing an empty optional to fail_monitors
  // brings it back.
  if (monitors_error_) return make_error(*monitors_error_);
  return monitors_;
}

std::optional<Monitor> FakeHost::primary_monitor() {
  std::lock_guard lock(mutex_);
  return primary_;
}

Result<void> FakeHost::emit(const std::string& event, const nlohmann::json& payload) {
  std::lock_guard lock(mutex_);
  // Nothing is delivered, only recorded; the missing label marks an event meant for all windows.
  emitted_.push_back({event, payload, std::nullopt});
  return {};
}

Result<void> FakeHost::emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) {
  std::lock_guard lock(mutex_);
  // The label is not checked against the open windows, so events sent to a closed or unknown
  // window are recorded too.
  emitted_.push_back({event, payload, label});
  return {};
}

std::vector<EmittedEvent> FakeHost::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

void FakeHost::set_resource_dir(Result<std::filesystem::path> dir) {
  std::lock_guard lock(mutex_);
  resource_dir_ = std::move(dir);
}

void FakeHost::set_app_local_data_dir(Result<std::filesystem::path> dir) {
  std::lock_guard lock(mutex_);
  app_local_data_dir_ = std::move(dir);
}

Result<std::filesystem::path> FakeHost::resource_dir() {
  std::lock_guard lock(mutex_);
  return resource_dir_;
}

Result<std::filesystem::path> FakeHost::app_local_data_dir() {
  std::lock_guard lock(mutex_);
  return app_local_data_dir_;
}

std::vector<std::filesystem::path> FakeHost::allowed_asset_dirs() const {
  std::lock_guard lock(mutex_);
  return allowed_dirs_;
}

void FakeHost::fail_allow_asset_directory(std::optional<std::string> error_text) {
  std::lock_guard lock(mutex_);
  allow_error_ = std::move(error_text);
}

Result<void> FakeHost::allow_asset_directory(const std::filesystem::path& dir) {
  std::lock_guard lock(mutex_);
  if (allow_error_) return make_error(*allow_error_);
  // The log keeps the folder as it was given, while the scope stores its canonical form. A refused
  // call changes neither.
  allowed_dirs_.push_back(dir);
  scope_.allow(dir);
  return {};
}

// Does not consult the error planned for folders, and the file does not appear in
// allowed_asset_dirs().
Result<void> FakeHost::allow_asset_file(const std::filesystem::path& file) { return allow_asset_file_in(scope_, file); }

bool FakeHost::asset_scope_allows(const std::filesystem::path& path) const {
  // The scope compares canonical paths, so links are resolved first. A missing file or a folder is
  // refused even below an allowed folder.
  auto canonical = resolve_asset_path(path.string());
  return canonical && scope_.allows(*canonical);
}

IpcRequest FakeHost::make_request(const std::string& command, Payload payload, const std::string& window_label,
                                  std::shared_ptr<CapturedAnswer> answer, std::map<std::string, std::string> headers) {
  IpcRequest request;
  request.command = command;
  request.payload = std::move(payload);
  request.headers = std::move(headers);
  request.window_label = window_label;
  // The responder shares ownership of the answer, so a late reply still has a place to go after
  // the caller has dropped its pointer.
  request.responder = Responder([answer](bool ok, std::string body) { answer->set(ok, std::move(body)); });
  return request;
}

std::shared_ptr<CapturedAnswer> FakeHost::invoke(const std::string& command, nlohmann::json args,
                                                 const std::string& window_label,
                                                 std::map<std::string, std::string> headers) {
  // The argument's type picks the form of the payload: JSON here, raw bytes in invoke_bytes.
  return invoke_payload(command, std::move(args), window_label, std::move(headers));
}

std::shared_ptr<CapturedAnswer> FakeHost::invoke_bytes(const std::string& command, std::vector<uint8_t> bytes,
                                                       const std::string& window_label,
                                                       std::map<std::string, std::string> headers) {
  return invoke_payload(command, std::move(bytes), window_label, std::move(headers));
}

std::shared_ptr<CapturedAnswer> FakeHost::invoke_payload(const std::string& command, Payload payload,
                                                         const std::string& window_label,
                                                         std::map<std::string, std::string> headers) {
  auto answer = std::make_shared<CapturedAnswer>();
  CommandHandler handler;
  PluginGrants grants;
  {
    // Handler and grants are copied together, so a change made while the command runs affects only
    // later commands.
    std::lock_guard lock(mutex_);
    handler = handler_;
    grants = plugin_grants_;
  }
  route_ipc_request(*this, dialogs_, grants, handler,
                    make_request(command, std::move(payload), window_label, answer, std::move(headers)));
  // The command may not have answered yet, for instance when its work sits in the queue; use
  // wait() or run_queued() before reading the result.
  return answer;
}

}  // namespace qiro::webview
