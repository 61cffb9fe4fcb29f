#include "platform/webview/asset_server.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <future>
#include <random>
#include <thread>

#include "platform/webview/byte_range.h"
#include "platform/webview/ipc_protocol.h"
#include "platform/webview/mime_types.h"

namespace qiro::webview {

std::string random_token() {
  std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

struct AssetServer::Impl {
  std::shared_ptr<const AssetScope> scope;
  std::string token;
  unsigned port = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  void serve(SoupServerMessage* message) const;
  void run(std::promise<Result<unsigned>> started);
};

namespace {

void add_cors_headers(SoupMessageHeaders* headers) {
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", kAppOrigin);
  soup_message_headers_replace(headers, "Vary", "Origin");
  soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, HEAD");
  soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Range");
  soup_message_headers_replace(headers, "Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges");
}

void refuse(SoupServerMessage* message, guint status) {
  soup_server_message_set_status(message, status, nullptr);
  add_cors_headers(soup_server_message_get_response_headers(message));
}

void handle_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  static_cast<const AssetServer::Impl*>(data)->serve(message);
}

}  // namespace

void AssetServer::Impl::serve(SoupServerMessage* message) const {
  const std::string method = soup_server_message_get_method(message);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
  GUri* uri = soup_server_message_get_uri(message);
  auto requested = asset_request_path(g_uri_get_path(uri), token);
  if (!requested) return refuse(message, SOUP_STATUS_NOT_FOUND);
  if (method == "OPTIONS") {  // CORS preflight of a ranged media request
    soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
    return add_cors_headers(response_headers);
  }
  if (method != "GET" && method != "HEAD") {
    refuse(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return soup_message_headers_replace(response_headers, "Allow", "GET, HEAD");
  }
  auto file = resolve_asset_path(*requested);
  if (!file) return refuse(message, SOUP_STATUS_NOT_FOUND);
  if (!scope->allows(*file)) return refuse(message, SOUP_STATUS_FORBIDDEN);

  GError* error = nullptr;
  GMappedFile* mapped = g_mapped_file_new(file->c_str(), FALSE, &error);
  if (!mapped) {
    g_clear_error(&error);
    return refuse(message, SOUP_STATUS_FORBIDDEN);
  }
  GBytes* whole = g_mapped_file_get_bytes(mapped);
  g_mapped_file_unref(mapped);
  const uint64_t size = g_bytes_get_size(whole);

  add_cors_headers(response_headers);
  soup_message_headers_replace(response_headers, "Accept-Ranges", "bytes");
  soup_message_headers_replace(response_headers, "Cache-Control", "no-cache");
  soup_message_headers_set_content_type(response_headers, mime_type_of(file->string()).c_str(), nullptr);

  const char* range_header = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
  auto range = parse_byte_range(range_header ? range_header : "", size);
  GBytes* body = nullptr;
  if (std::holds_alternative<Unsatisfiable>(range)) {
    soup_server_message_set_status(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, nullptr);
    const std::string content_range = "bytes */" + std::to_string(size);
    soup_message_headers_replace(response_headers, "Content-Range", content_range.c_str());
  } else if (const auto* part = std::get_if<ByteRange>(&range)) {
    soup_server_message_set_status(message, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    const std::string content_range =
        "bytes " + std::to_string(part->first) + "-" + std::to_string(part->last) + "/" + std::to_string(size);
    soup_message_headers_replace(response_headers, "Content-Range", content_range.c_str());
    body = g_bytes_new_from_bytes(whole, part->first, part->length());
  } else {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    body = g_bytes_ref(whole);
  }
  if (body) {
    // The body stays mapped, not read: the server writes it out piece by piece.
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), body);
    g_bytes_unref(body);
  }
  g_bytes_unref(whole);
}

void AssetServer::Impl::run(std::promise<Result<unsigned>> started) {
  g_main_context_push_thread_default(context);
  SoupServer* server = soup_server_new("server-header", "qiro", nullptr);
  soup_server_add_handler(server, nullptr, handle_request, this, nullptr);
  GError* error = nullptr;
  // Loopback only: nothing else on the machine or the network may read files.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  const gboolean listening = soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(address);
  if (!listening) {
    started.set_value(make_error(std::string("failed to start the asset server: ") + error->message));
    g_clear_error(&error);
  } else {
    GSList* uris = soup_server_get_uris(server);
    const unsigned bound_port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    started.set_value(bound_port);
    g_main_loop_run(loop);
  }
  soup_server_disconnect(server);
  g_object_unref(server);
  g_main_context_pop_thread_default(context);
}

Result<std::unique_ptr<AssetServer>> AssetServer::start(std::shared_ptr<const AssetScope> scope) {
  auto impl = std::make_unique<Impl>();
  impl->scope = std::move(scope);
  impl->token = random_token();
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);
  std::promise<Result<unsigned>> started;
  auto port = started.get_future();
  impl->thread = std::thread([raw = impl.get(), started = std::move(started)]() mutable { raw->run(std::move(started)); });
  auto bound = port.get();
  if (!bound) {
    impl->thread.join();
    g_main_loop_unref(impl->loop);
    g_main_context_unref(impl->context);
    return make_error(bound.error());
  }
  impl->port = *bound;
  return std::unique_ptr<AssetServer>(new AssetServer(std::move(impl)));
}

AssetServer::AssetServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AssetServer::~AssetServer() {
  GMainLoop* loop = impl_->loop;
  g_main_context_invoke(
      impl_->context, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

unsigned AssetServer::port() const { return impl_->port; }
const std::string& AssetServer::token() const { return impl_->token; }

}  // namespace qiro::webview
