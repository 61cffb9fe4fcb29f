#include "platform/webview/gtk_host.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "platform/system/paths.h"
#include "platform/webview/gtk_window.h"
#include "platform/webview/ipc_protocol.h"
#include "platform/webview/ipc_router.h"
#include "platform/webview/mime_types.h"
#include "platform/webview/page_script_source.h"
#include "platform/webview/percent_encoding.h"
#include "platform/webview/x_error_guard.h"

namespace qiro::webview {
namespace {

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// matched again: "a" to "aa" in "aba" gives "aabaa". The pattern must not be empty, since an empty
// one matches at every position and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A JSON text that is also a safe JavaScript expression.
std::string js_literal(const nlohmann::json& value) {
  // Escaping everything outside ASCII keeps the line separators U+2028 and U+2029 out of the
  // script text. Invalid UTF-8 becomes the replacement character instead of making dump() throw.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Waits for a task posted to the main thread; reports a task dropped unrun
// (the loop ended first) instead of waiting forever.
struct Completion {
  std::promise<bool> promise;
  // A promise may be set only once; a second set_value throws. The flag lets the destructor call
  // finish(false) even after the task has reported true.
  bool settled = false;
  void finish(bool ran) {
    if (settled) return;
    settled = true;
    promise.set_value(ran);
  }
  ~Completion() { finish(false); }
};

}  // namespace

// ---- Impl

void GtkHost::Impl::drain_queue() {
  // Tasks posted while this loop runs are picked up in the same pass. drain_scheduled stays true
  // until the queue is seen empty under the lock, so post() adds no second idle callback meanwhile
  // and no task is left behind without one.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) {
        drain_scheduled = false;
        return;
      }
      task = std::move(queue.front());
      queue.pop_front();
    }
    // Runs with the mutex released, because the task may call post() or look up windows, and the
    // mutex is not recursive. The task's captures are destroyed at the end of each round, also
    // unlocked.
    task();
  }
}

// Main thread. Setting loop_ended and emptying the queue under one lock means a task is either
// dropped here or refused by post(). The dropped tasks are destroyed on return, after the lock is
// gone, because their destructors may post again: an unanswered PendingIpc does.
void GtkHost::Impl::end_loop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex);
    loop_ended = true;
    dropped.swap(queue);
  }
  g_main_loop_quit(loop);
}

// Hands out shared ownership, so the window object outlives its removal from the registry while a
// caller still uses it. Takes the mutex itself; do not call it with the mutex held.
std::shared_ptr<GtkHostWindow> GtkHost::Impl::window(const std::string& label) const {
  std::lock_guard lock(mutex);
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<GtkHostWindow> GtkHost::Impl::window_of_view(WebKitWebView* view) const {
  std::lock_guard lock(mutex);
  for (const auto& [label, window] : windows)
    if (window->web_view() == view) return window;
  return nullptr;
}

GtkWindow* GtkHost::Impl::gtk_window_of(const std::string& label) const {
  auto found = window(label);
  return found ? found->gtk_window() : nullptr;
}

WebKitWebView* GtkHost::Impl::main_view() const {
  auto found = window("main");
  return found ? found->web_view() : nullptr;
}

// Answers true when the close may go ahead. Only CloseRequested passes the listener an object to
// object with, so other events, or no listener at all, give true. That object lives on this stack
// frame: prevent_close() counts only if called before the listener returns.
bool GtkHost::Impl::deliver_window_event(const WindowEvent& event) {
  struct Api : CloseRequestApi {
    bool prevented = false;
    void prevent_close() override { prevented = true; }
  } api;
  WindowEventListener current;
  {
    std::lock_guard lock(mutex);
    // The listener is copied and then called unlocked, so it may use host methods that take the
    // mutex, or replace itself.
    current = listener;
  }
  if (current) current(event, event.kind == WindowEventKind::CloseRequested ? &api : nullptr);
  return !api.prevented;
}

// The window leaves the registry before the listener hears of it, so a lookup of the label from
// the listener finds nothing. Whether it was the last one is decided before the event too: a
// window built by the listener in answer to Destroyed does not keep the loop running.
void GtkHost::Impl::window_destroyed(const std::string& label) {
  bool none_left = false;
  {
    std::lock_guard lock(mutex);
    windows.erase(label);
    none_left = windows.empty();
  }
  deliver_window_event({WindowEventKind::Destroyed, label});
  // The application ends when its windows are gone.
  if (none_left) end_loop();
}

// A window without a view is skipped. No callback is given, so the script's result and its errors
// are dropped.
void GtkHost::Impl::run_script_in(GtkHostWindow& target, const std::string& script) {
  if (WebKitWebView* view = target.web_view())
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::string GtkHost::Impl::page_script_for(const std::string& label) const {
  std::string script = kPageScriptSource;
  // The marker is matched together with its quotes because js_literal brings its own: the label
  // main becomes "main", quoted once. The port and the token are put in as plain text.
  script = replace_all(script, "\"{{WINDOW_LABEL}}\"", js_literal(label));
  script = replace_all(script, "{{ASSET_PORT}}", std::to_string(asset_server->port()));
  return replace_all(script, "{{ASSET_TOKEN}}", asset_server->token());
}

// The caller keeps its reference to body and releases it afterwards; the stream holds its own. The
// response and the stream are released here once WebKit has taken what it needs.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

namespace {

void finish_json(WebKitURISchemeRequest* request, int status, const std::string& json_body) {
  // g_bytes_new copies the text, so json_body need not outlive the call even though WebKit reads
  // the stream later.
  GBytes* body = g_bytes_new(json_body.data(), json_body.size());
  finish_scheme_request(request, status, "application/json", body);
  g_bytes_unref(body);
}

// The text is sent as a JSON string, quotes included, so the page can parse a refusal like any
// other answer. Non-ASCII stays as UTF-8 here, since this is a response body and not script text.
void refuse_ipc(WebKitURISchemeRequest* request, int status, const std::string& text) {
  finish_json(request, status, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// One request waiting for its answer. Whichever thread answers, the request
// is finished on the main thread; a request dropped without an answer is
// finished with an error so the page's promise never hangs.
struct PendingIpc {
  GtkHost& host;
  WebKitURISchemeRequest* request;  // a reference of our own
  std::atomic<bool> answered{false};

  void answer(bool ok, std::string json_body) {
    // The first answer wins and later ones are ignored. The exchange is atomic because two threads
    // may answer at the same moment.
    if (answered.exchange(true)) return;
    auto result = ipc_answer(ok, std::move(json_body));
    // The task captures the bare request and not this object: when the destructor is what answers,
    // the object is gone by the time the task runs. The task also gives back the reference taken
    // in handle_ipc.
    WebKitURISchemeRequest* held = request;
    // When the loop has ended nobody waits for the answer any more.
    (void)host.post([held, result] {
      finish_json(held, result.status, result.body);
      g_object_unref(held);
    });
  }
  ~PendingIpc() {
    if (!answered) answer(false, nlohmann::json("the command ended without an answer").dump());
  }
};

// Nothing is returned both for a read error and for a body over the limit; too_large tells them
// apart. A missing stream counts as an empty body.
std::optional<std::vector<uint8_t>> read_body(GInputStream* stream, bool& too_large) {
  std::vector<uint8_t> body;
  too_large = false;
  if (!stream) return body;
  uint8_t chunk[65536];
  for (;;) {
    gssize count = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (count < 0) return std::nullopt;
    if (count == 0) return body;
    // Checked before the chunk is added, so the body never grows past the limit, and one of
    // exactly the limit passes. If the limit were 100000 with 65536 bytes already held, a chunk of
    // 34464 would be kept and one of 34465 refused.
    if (body.size() + static_cast<size_t>(count) > kMaxIpcBodyBytes) {
      too_large = true;
      return std::nullopt;
    }
    body.insert(body.end(), chunk, chunk + count);
  }
}

}  // namespace

void GtkHost::Impl::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri_text = webkit_uri_scheme_request_get_uri(request);
  // The path stays percent-encoded while parsing, so an encoded slash is not mistaken for a
  // separator; file paths are decoded once, further down.
  GUri* uri = g_uri_parse(uri_text, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY), nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    if (uri) g_uri_unref(uri);
    return refuse_ipc(request, 404, "not found");
  }
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  if (auto command = ipc_command_of_path(path)) return handle_ipc(request, std::move(*command));
  // A path under the command prefix that yields no command stops here, so it is not looked up as a
  // front-end file.
  if (path.starts_with(kIpcPathPrefix)) return refuse_ipc(request, 400, "malformed command name");

  // The front end's own files; the query is not part of the path.
  auto decoded = percent_decode(path);
  std::optional<std::vector<uint8_t>> file;
  if (decoded && options.assets) file = options.assets(*decoded);
  if (!file) {
    GBytes* body = g_bytes_new_static("not found", 9);
    finish_scheme_request(request, 404, "text/plain", body);
    return g_bytes_unref(body);
  }
  // The bytes move to the heap and belong to the GBytes, whose free function deletes the vector
  // when the last reference goes. WebKit can thus read them after this method returns, without a
  // second copy.
  auto* owned = new std::vector<uint8_t>(std::move(*file));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                           [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); },
                                           owned);
  finish_scheme_request(request, 200, mime_type_of(*decoded), body);
  g_bytes_unref(body);
}

// The method, the calling window and the origin are checked before the body is read, so a refused
// request costs no reading. Each early return finishes the request itself; once pending exists,
// finishing it is PendingIpc's job.
void GtkHost::Impl::handle_ipc(WebKitURISchemeRequest* request, std::string command) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (g_strcmp0(method, "POST") != 0) return refuse_ipc(request, 405, "ipc requests must use POST");
  auto caller = window_of_view(webkit_uri_scheme_request_get_web_view(request));
  if (!caller) return refuse_ipc(request, 403, "ipc request from an unknown view");

  std::vector<std::pair<std::string, std::string>> raw_headers;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) raw_headers.emplace_back(name, value);
  }
  auto headers = lower_case_headers(raw_headers);
  // A view may have no address yet; the origin check then gets an empty string.
  const char* view_uri = caller->web_view() ? webkit_web_view_get_uri(caller->web_view()) : nullptr;
  if (!ipc_origin_allowed(headers, view_uri ? view_uri : ""))
    return refuse_ipc(request, 403, "ipc request from a foreign origin");

  bool too_large = false;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  auto body = read_body(stream, too_large);
  if (stream) g_object_unref(stream);
  if (too_large) return refuse_ipc(request, 413, ipc_body_too_large_text());
  if (!body) return refuse_ipc(request, 400, "failed to read the ipc request body");
  auto content_type = headers.find("content-type");
  auto payload = ipc_payload(content_type == headers.end() ? "" : content_type->second, std::move(*body));
  if (!payload) return refuse_ipc(request, 400, payload.error());

  // The extra reference keeps the request alive after this method returns, until the answer is
  // sent on the main thread.
  auto pending = std::shared_ptr<PendingIpc>(new PendingIpc{self, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))});
  IpcRequest ipc;
  ipc.command = std::move(command);
  ipc.payload = std::move(*payload);
  ipc.headers = std::move(headers);
  // The label comes from the view that made the request, not from anything the page sent.
  ipc.window_label = caller->label();
  // Copies of the responder share one PendingIpc. When the last copy is dropped without an answer,
  // its destructor sends the error.
  ipc.responder = Responder([pending](bool ok, std::string json_body) { pending->answer(ok, std::move(json_body)); });
  CommandHandler current;
  {
    std::lock_guard lock(mutex);
    current = handler;
  }
  route_ipc_request(self, dialogs, options.plugin_grants, current, std::move(ipc));
}

// ---- automation (the --automation switch only)

namespace {

// Hands the driver the existing window "main" instead of opening a new one; null when that window
// is gone.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkHost::Impl*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->options.app_name.c_str());
  // Parts that cannot be read stay zero: "1.2.0" gives 1, 2, 0 and "2.1" gives 2, 1, 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(impl->options.app_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), impl);
}

}  // namespace

// ---- GtkHost

GtkHost::GtkHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkHost::~GtkHost() {
  // Both containers are emptied into locals. Destroying a window may then change the registry
  // without disturbing the loop below, and the locals die before impl_ does, so a dropped task
  // that posts still finds a live Impl and is refused.
  std::map<std::string, std::shared_ptr<GtkHostWindow>> windows;
  std::deque<std::function<void()>> dropped;  // destroyed unlocked: they may post
  {
    std::lock_guard lock(impl_->mutex);
    impl_->loop_ended = true;
    dropped.swap(impl_->queue);
    windows.swap(impl_->windows);
    // Nothing of the program runs while the host is taken down.
    impl_->handler = nullptr;
    impl_->listener = nullptr;
  }
  for (auto& [label, window] : windows)
    if (GtkWindow* w = window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(w));
  impl_->asset_server.reset();
  // Null when create() gave up before making the context, for instance because the asset server
  // did not start.
  if (impl_->context) g_object_unref(impl_->context);
  if (impl_->loop) g_main_loop_unref(impl_->loop);
}

Result<std::unique_ptr<GtkHost>> GtkHost::create(GtkHostOptions options) {
  // Must come before GTK is initialised to have an effect. The X error guard below needs an X11
  // display.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return make_error("failed to open the X11 display");
  install_x_error_guard(gdk_x11_display_get_xdisplay(gdk_display_get_default()));
  if (options.prefer_dark_theme)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  if (options.app_identifier.empty()) return make_error("the program's identifier is not set");
  auto local_data = paths::app_local_data_dir(options.app_identifier);
  if (!local_data) return make_error(local_data.error());

  // Built in two steps because Impl needs a reference to its host. Both live on the heap, so the
  // bare Impl pointers given to callbacks stay valid when the unique_ptr is moved to the caller.
  std::unique_ptr<GtkHost> host(new GtkHost(nullptr));
  host->impl_ = std::make_unique<Impl>(*host);
  Impl& impl = *host->impl_;
  impl.options = std::move(options);
  impl.main_thread = std::this_thread::get_id();
  impl.loop = g_main_loop_new(nullptr, FALSE);
  impl.local_data_dir = *local_data;
  impl.display_name = gdk_display_get_name(gdk_display_get_default());

  if (const char* home = std::getenv("HOME"); home && *home) impl.scope->allow(home);
  impl.scope->allow(impl.local_data_dir);
  if (!impl.options.resource_dir.empty()) impl.scope->allow(impl.options.resource_dir);
  // The server shares the scope object, and the allow_asset_ methods later widen that same object.
  auto server = AssetServer::start(impl.scope);
  if (!server) return make_error(server.error());
  impl.asset_server = std::move(*server);

  // One persistent context for every window: local storage and broadcast
  // channels are shared between windows and kept between runs.
  const std::string data_dir = (impl.local_data_dir / "webview").string();
  const std::string cache_dir = (impl.local_data_dir / "webview-cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  impl.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(impl.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "qiro");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "qiro");
  webkit_web_context_register_uri_scheme(
      impl.context, "qiro",
      [](WebKitURISchemeRequest* request, gpointer data) { static_cast<Impl*>(data)->handle_scheme_request(request); },
      &impl, nullptr);

  if (impl.options.automation) {
    webkit_web_context_set_automation_allowed(impl.context, TRUE);
    g_signal_connect(impl.context, "automation-started", G_CALLBACK(on_automation_started), &impl);
  }

  // An icon whose length does not fit its size is ignored without an error: 32 x 32 pixels need
  // 4096 bytes, in rows of 128. The size must be positive as well, since an empty icon of size 0
  // would pass the length test.
  if (static_cast<int>(impl.options.icon_rgba.size()) == impl.options.icon_size * impl.options.icon_size * 4 &&
      impl.options.icon_size > 0) {
    GBytes* pixels = g_bytes_new(impl.options.icon_rgba.data(), impl.options.icon_rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, impl.options.icon_size,
                                                impl.options.icon_size, impl.options.icon_size * 4);
    g_bytes_unref(pixels);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  return host;
}

int GtkHost::run() {
  {
    std::lock_guard lock(impl_->mutex);
    // Quitting a loop that is not yet running has no effect on a later run, so an end requested
    // before run() has to be noticed here.
    if (impl_->loop_ended) return impl_->exit_status;
  }
  g_main_loop_run(impl_->loop);
  std::lock_guard lock(impl_->mutex);
  impl_->loop_ended = true;
  return impl_->exit_status;
}

unsigned GtkHost::asset_port() const { return impl_->asset_server->port(); }
const std::string& GtkHost::asset_token() const { return impl_->asset_server->token(); }

void GtkHost::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

void GtkHost::set_window_event_listener(WindowEventListener listener) {
  std::lock_guard lock(impl_->mutex);
  impl_->listener = std::move(listener);
}

bool GtkHost::is_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

// Success means queued, not run. A refused task is destroyed after the lock is released, because
// locals go before parameters, so its captures may post from their destructors.
Result<void> GtkHost::post(std::function<void()> task) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->loop_ended) return make_error(kLoopEndedError);
  impl_->queue.push_back(std::move(task));
  if (!impl_->drain_scheduled) {
    // One idle callback serves however many tasks arrive before it has emptied the queue.
    impl_->drain_scheduled = true;
    // Always deferred, also on the main thread: tasks run in posting order.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          static_cast<Impl*>(data)->drain_queue();
          return G_SOURCE_REMOVE;
        },
        impl_.get(), nullptr);
  }
  return {};
}

// On the main thread the task runs at once, ahead of anything queued; waiting there would block
// the very loop that has to run it. Elsewhere the caller blocks until the task has run or been
// dropped, so the task may capture the caller's locals by reference.
Result<void> GtkHost::call_on_main(std::function<void()> task) {
  if (is_main_thread()) {
    task();
    return {};
  }
  auto completion = std::make_shared<Completion>();
  auto ran = completion->promise.get_future();
  auto posted = post([task = std::move(task), completion]() mutable {
    task();
    completion->finish(true);
  });
  if (!posted) return posted;
  // Without this the wait could hang: a dropped task reports false only when the last reference to
  // the completion goes, and this one would keep it alive.
  completion.reset();  // only the posted task holds it now
  if (!ran.get()) return make_error(kLoopEndedError);
  return {};
}

void GtkHost::exit(int status) {
  {
    std::lock_guard lock(impl_->mutex);
    // Stored before the loop is told to end, so run() returns this status. On the main thread the
    // loop ends at once and queued tasks are dropped; from another thread, tasks posted earlier go
    // first.
    impl_->exit_status = status;
  }
  if (is_main_thread()) return impl_->end_loop();
  (void)post([impl = impl_.get()] { impl->end_loop(); });
}

std::shared_ptr<Window> GtkHost::find_window(const std::string& label) { return impl_->window(label); }

std::vector<std::string> GtkHost::window_labels() {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> labels;
  for (const auto& [label, window] : impl_->windows) labels.push_back(label);
  return labels;
}

Result<std::shared_ptr<Window>> GtkHost::build_window(const WindowOptions& options) {
  if (!is_main_thread()) return make_error("windows are built on the main thread");
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->loop_ended) return make_error(kLoopEndedError);
    if (impl_->windows.count(options.label))
      return make_error("a window with the label `" + options.label + "` already exists");
  }
  // Needs no lock because windows are built on the main thread only. A failed build uses up its
  // number too.
  static uint64_t next_id = 1;
  // Built with the mutex released, as Impl's methods lock it themselves. The window can be found
  // by its label only after it is registered below.
  auto built = GtkHostWindow::build(*impl_, options, next_id++);
  if (!built) return make_error(built.error());
  std::lock_guard lock(impl_->mutex);
  impl_->windows[options.label] = *built;
  return std::shared_ptr<Window>(*built);
}

// GDK reports sizes in logical pixels; multiplying by the scale gives device pixels. At scale 2, a
// 1920 x 1080 geometry becomes 3840 x 2160, and a work area starting at y 30 starts at 60.
Monitor monitor_from_gdk(GdkMonitor* gdk_monitor) {
  Monitor monitor;
  const int scale = gdk_monitor_get_scale_factor(gdk_monitor);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(gdk_monitor, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(gdk_monitor, &work);
  // On X11 the model is RandR's output (connector) name.
  if (const char* model = gdk_monitor_get_model(gdk_monitor); model && *model) monitor.name = model;
  monitor.position = {geometry.x * scale, geometry.y * scale};
  monitor.size = {static_cast<uint32_t>(geometry.width * scale), static_cast<uint32_t>(geometry.height * scale)};
  monitor.scale_factor = scale;
  monitor.work_area_position = {work.x * scale, work.y * scale};
  monitor.work_area_size = {static_cast<uint32_t>(work.width * scale), static_cast<uint32_t>(work.height * scale)};
  return monitor;
}

Result<std::vector<Monitor>> GtkHost::available_monitors() {
  std::vector<Monitor> monitors;
  auto ran = call_on_main([&] {
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the list comes back empty, not as an error.
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_from_gdk(gdk_display_get_monitor(display, i)));
  });
  if (!ran) return make_error(ran.error());
  return monitors;
}

std::optional<Monitor> GtkHost::primary_monitor() {
  std::optional<Monitor> primary;
  (void)call_on_main([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // X11 may have no primary monitor set; the one at the origin stands in for it.
    if (!monitor) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
    if (monitor) primary = monitor_from_gdk(monitor);
  });
  return primary;
}

// The script is built on the calling thread, so payload is not needed after the call. The test in
// front makes a page without the dispatcher ignore the event. Event "saved" with {"n":1} ends in
// the call ("saved",{"n":1}).
Result<void> GtkHost::emit(const std::string& event, const nlohmann::json& payload) {
  const std::string script =
      "window.__QIRO_DISPATCH__ && window.__QIRO_DISPATCH__(" + js_literal(event) + "," + js_literal(payload) + ")";
  return post([impl = impl_.get(), script] {
    // The windows are those registered when the task runs, not when emit was called. The copied
    // pointers keep them alive while the scripts are started without the lock.
    std::vector<std::shared_ptr<GtkHostWindow>> targets;
    {
      std::lock_guard lock(impl->mutex);
      for (const auto& [label, window] : impl->windows) targets.push_back(window);
    }
    for (const auto& window : targets) impl->run_script_in(*window, script);
  });
}

Result<void> GtkHost::emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) {
  const std::string script =
      "window.__QIRO_DISPATCH__ && window.__QIRO_DISPATCH__(" + js_literal(event) + "," + js_literal(payload) + ")";
  // The label is looked up when the task runs. If the window is gone by then, the event is
  // dropped, though the caller was already told it was queued.
  return post([impl = impl_.get(), label, script] {
    if (auto window = impl->window(label)) impl->run_script_in(*window, script);
  });
}

Result<std::filesystem::path> GtkHost::resource_dir() {
  if (impl_->options.resource_dir.empty()) return make_error("the resource folder is not known");
  return impl_->options.resource_dir;
}

Result<std::filesystem::path> GtkHost::app_local_data_dir() { return impl_->local_data_dir; }

Result<void> GtkHost::allow_asset_directory(const std::filesystem::path& dir) {
  if (!dir.is_absolute()) return make_error("asset folder must be an absolute path: " + dir.string());
  impl_->scope->allow(dir);
  return {};
}

Result<void> GtkHost::allow_asset_file(const std::filesystem::path& file) {
  return allow_asset_file_in(*impl_->scope, file);
}

std::optional<std::string> GtkHost::native_display_name() const { return impl_->display_name; }

}  // namespace qiro::webview
