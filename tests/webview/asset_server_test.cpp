#include "platform/webview/asset_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

using namespace qiro::webview;

namespace {

// One raw HTTP/1.0 exchange with the server: the whole answer as text.
std::string http(unsigned port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  (void)!write(fd, request.data(), request.size());
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer;
}

std::string get(unsigned port, const std::string& target, const std::string& extra = "") {
  return http(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
}

int status_of(const std::string& answer) { return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0; }

std::string body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

}  // namespace

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "media");
    std::ofstream(root_ / "media" / "clip 100%.mp4") << "0123456789";
    std::ofstream(root_ / "media" / "a%41.txt") << "literal";
    std::ofstream(root_ / "outside.txt") << "secret";
    auto scope = std::make_shared<AssetScope>();
    scope->allow(root_ / "media");
    auto started = AssetServer::start(scope);
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
  }
  void TearDown() override { server_.reset(); }
  std::string url_of(const std::string& encoded_rest) { return "/" + server_->token() + encoded_rest; }
  std::string encoded_root() const { return root_.string(); }  // temp paths need no escapes

  qiro::test_support::TempFolder temp_;
  const std::filesystem::path root_ = temp_.path();
  std::unique_ptr<AssetServer> server_;
};

TEST_F(AssetServerTest, ServesRangesOfFilesInScopeWithCors) {
  const std::string target = url_of(encoded_root() + "/media/clip%20100%25.mp4");
  auto whole = get(server_->port(), target);
  EXPECT_EQ(status_of(whole), 200) << whole;
  EXPECT_EQ(body_of(whole), "0123456789");
  EXPECT_NE(whole.find("Content-Type: video/mp4"), std::string::npos);
  EXPECT_NE(whole.find("Access-Control-Allow-Origin: qiro://localhost"), std::string::npos);

  auto part = get(server_->port(), target, "Range: bytes=2-5\r\n");
  EXPECT_EQ(status_of(part), 206);
  EXPECT_EQ(body_of(part), "2345");
  EXPECT_NE(part.find("Content-Range: bytes 2-5/10"), std::string::npos);

  EXPECT_EQ(status_of(get(server_->port(), target, "Range: bytes=10-\r\n")), 416);
  auto head = http(server_->port(), "HEAD " + target + " HTTP/1.0\r\nHost: x\r\n\r\n");
  EXPECT_EQ(status_of(head), 200);
  EXPECT_EQ(body_of(head), "");
}

TEST_F(AssetServerTest, KeepsEscapesThatNameLiteralPercentSigns) {
  auto answer = get(server_->port(), url_of(encoded_root() + "/media/a%2541.txt"));
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(body_of(answer), "literal");
}

TEST_F(AssetServerTest, RefusesWithoutTokenOutsideScopeAndOtherMethods) {
  const unsigned port = server_->port();
  EXPECT_EQ(status_of(get(port, encoded_root() + "/media/clip%20100%25.mp4")), 404);
  EXPECT_EQ(status_of(get(port, "/" + server_->token() + "x" + encoded_root() + "/media/clip%20100%25.mp4")), 404);
  EXPECT_EQ(status_of(get(port, url_of(encoded_root() + "/outside.txt"))), 403);
  for (const char* escape : {"/media/..%2Foutside.txt", "/media/../outside.txt", "/media/%2E%2E/outside.txt"})
    EXPECT_GE(status_of(get(port, url_of(encoded_root() + escape))), 400) << escape;
  EXPECT_EQ(status_of(get(port, url_of(encoded_root() + "/media/missing.mp4"))), 404);
  auto post = http(port, "POST " + url_of(encoded_root() + "/media/clip%20100%25.mp4") +
                             " HTTP/1.0\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(status_of(post), 405);
}
