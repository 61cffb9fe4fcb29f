#include "platform/webview/asset_server.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <random>
#include <thread>

#include "platform/system/unique_fd.h"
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

// Bytes read from the file per piece of a body: the most one answer holds.
constexpr uint64_t kBodyPieceBytes = 256 * 1024;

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

// The part of a file still to be sent, read piece by piece as the connection
// takes it. Lives as long as its message, which closes the file.
struct FileBody {
  UniqueFd file;
  uint64_t next = 0;
  uint64_t end = 0;  // one past the last byte
};

void free_file_body(gpointer body) { delete static_cast<FileBody*>(body); }

void send_next_piece(SoupServerMessage* message, FileBody& body) {
  SoupMessageBody* out = soup_server_message_get_response_body(message);
  if (body.next >= body.end) return soup_message_body_complete(out);
  const size_t want = static_cast<size_t>(std::min(kBodyPieceBytes, body.end - body.next));
  auto* piece = static_cast<char*>(g_malloc(want));
  ssize_t got;
  do {
    got = ::pread(body.file.get(), piece, want, static_cast<off_t>(body.next));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The file shrank or failed under us: the promised length cannot be
    // kept, so the connection ends rather than carry a short body.
    g_free(piece);
    if (GSocket* socket = soup_server_message_get_socket(message)) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
    return soup_message_body_complete(out);
  }
  body.next += static_cast<uint64_t>(got);
  soup_message_body_append_take(out, reinterpret_cast<guchar*>(piece), static_cast<gsize>(got));
}

void on_wrote_chunk(SoupServerMessage* message, gpointer body) {
  send_next_piece(message, *static_cast<FileBody*>(body));
}

void stream_file(SoupServerMessage* message, UniqueFd file, uint64_t first, uint64_t length) {
  auto* body = new FileBody{std::move(file), first, first + length};
  g_object_set_data_full(G_OBJECT(message), "qiro-file-body", body, free_file_body);
  soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(on_wrote_chunk), body);
  send_next_piece(message, *body);
}

// Connections are accepted here and handed to the server, which then ends
// each one after its answer. A connection that libsoup accepts itself and
// keeps alive is never closed once the client has gone (libsoup 3.2 keeps a
// reference to its socket), so descriptors ran out after a few hundred
// requests. A fresh loopback connection per request costs far less than the
// decoding a seek starts.
gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* server = static_cast<SoupServer*>(data);
  GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
  GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
  GError* error = nullptr;
  if (!soup_server_accept_iostream(server, G_IO_STREAM(connection), local, remote, &error)) {
    std::fprintf(stderr, "asset server: failed to take a connection: %s\n", error->message);
    g_clear_error(&error);
  }
  if (local) g_object_unref(local);
  if (remote) g_object_unref(remote);
  return TRUE;
}

}  // namespace

void AssetServer::Impl::serve(SoupServerMessage* message) const {
  const std::string method = soup_server_message_get_method(message);
  SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(message);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(response_headers, "Connection", "close");
  // Every answer below is ours: libsoup must not cut a 200 into the ranges
  // asked for, which it would do with the whole body in memory.
  std::string range_header;
  if (const char* range = soup_message_headers_get_one(request_headers, "Range")) range_header = range;
  soup_message_headers_remove(request_headers, "Range");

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

  // Non-blocking, so a FIFO put in the file's place cannot stall the server.
  UniqueFd opened(::open(file->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!opened || ::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return refuse(message, SOUP_STATUS_FORBIDDEN);
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);

  add_cors_headers(response_headers);
  soup_message_headers_replace(response_headers, "Accept-Ranges", "bytes");
  soup_message_headers_replace(response_headers, "Cache-Control", "no-cache");
  soup_message_headers_set_content_type(response_headers, mime_type_of(file->string()).c_str(), nullptr);

  auto range = parse_byte_range(range_header, size);
  if (std::holds_alternative<Unsatisfiable>(range)) {
    soup_server_message_set_status(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, nullptr);
    const std::string content_range = "bytes */" + std::to_string(size);
    return soup_message_headers_replace(response_headers, "Content-Range", content_range.c_str());
  }
  uint64_t first = 0;
  uint64_t length = size;
  if (const auto* part = std::get_if<ByteRange>(&range)) {
    soup_server_message_set_status(message, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    const std::string content_range =
        "bytes " + std::to_string(part->first) + "-" + std::to_string(part->last) + "/" + std::to_string(size);
    soup_message_headers_replace(response_headers, "Content-Range", content_range.c_str());
    first = part->first;
    length = part->length();
  } else {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  }
  soup_message_headers_set_content_length(response_headers, static_cast<goffset>(length));
  if (method == "HEAD") return;
  stream_file(message, std::move(opened), first, length);
}

void AssetServer::Impl::run(std::promise<Result<unsigned>> started) {
  g_main_context_push_thread_default(context);
  SoupServer* server = soup_server_new("server-header", "qiro", nullptr);
  soup_server_add_handler(server, nullptr, handle_request, this, nullptr);
  GSocketService* listener = g_socket_service_new();
  g_signal_connect(listener, "incoming", G_CALLBACK(on_incoming), server);
  GError* error = nullptr;
  // Loopback only: nothing else on the machine or the network may read files.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  GSocketAddress* bound = nullptr;
  const gboolean listening = g_socket_listener_add_address(G_SOCKET_LISTENER(listener), address, G_SOCKET_TYPE_STREAM,
                                                           G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  g_object_unref(address);
  if (!listening) {
    started.set_value(make_error(std::string("failed to start the asset server: ") + error->message));
    g_clear_error(&error);
  } else {
    g_socket_service_start(listener);
    started.set_value(static_cast<unsigned>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound))));
    g_object_unref(bound);
    g_main_loop_run(loop);
    g_socket_service_stop(listener);
  }
  g_socket_listener_close(G_SOCKET_LISTENER(listener));
  g_object_unref(listener);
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
