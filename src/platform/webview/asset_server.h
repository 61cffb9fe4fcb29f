#pragma once
// The loopback HTTP server behind the asset address. WebKit's media player
// cannot read a custom scheme, so local media is served over
// http://127.0.0.1:{port}/{token}/{path}. It runs its own thread and main
// context, so a long command on the GTK main thread never stalls playback.
// Bodies are read from the file piece by piece as the client takes them;
// each connection carries one request.
#include <memory>
#include <string>

#include "platform/system/result.h"
#include "platform/webview/asset_scope.h"

namespace qiro::webview {

class AssetServer {
 public:
  // Binds 127.0.0.1 on a free port with a random token.
  static Result<std::unique_ptr<AssetServer>> start(std::shared_ptr<const AssetScope> scope);
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  unsigned port() const;
  const std::string& token() const;

  struct Impl;

 private:
  explicit AssetServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// 32 hexadecimal digits from the system's random source.
std::string random_token();

}  // namespace qiro::webview
