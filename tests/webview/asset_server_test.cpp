/*
 * Runs a real AssetServer on the loopback interface and talks to it through raw sockets, so that
 * the exact bytes of status lines, headers and bodies are checked. The fixture builds a small
 * folder, allows its media part and starts the server; targets are then made of the server's token
 * plus an encoded path. Simple tests use HTTP/1.0 and read until the connection closes, while the
 * load test uses HTTP/1.1 and reads by Content-Length. That last test also watches the descriptor
 * count and the peak memory of this process, which the server shares.
 */
#include "platform/webview/asset_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/temp_folder.h"

using namespace qiro::webview;

namespace {

// Gives a connected descriptor that the caller must close, or -1 after closing the failed one
// itself.
int connect_to(unsigned port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One raw HTTP/1.0 exchange with the server: the whole answer as text.
std::string http(unsigned port, const std::string& request) {
  // The read loop ends when the server closes its side, so this helper suits only answers after
  // which the connection is closed. A failed connection gives "", which status_of turns into 0.
  int fd = connect_to(port);
  if (fd < 0) return "";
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

// The code sits at offset 9, after "HTTP/1.0 " or "HTTP/1.1 ", and takes three characters. Answers
// of 12 characters or fewer give 0, which matches no status expected here.
int status_of(const std::string& answer) { return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0; }

std::string body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

struct Answer {
  std::string head;  // status line and headers
  std::string body;
};

// One HTTP/1.1 exchange: reads exactly the answer's Content-Length.
Answer ask(int fd, const std::string& request) {
  (void)!write(fd, request.data(), request.size());
  std::string data;
  char buffer[65536];
  size_t head_end;
  // A read may stop anywhere, even inside the blank line, so the search runs over all data
  // gathered so far. If the connection ends first, the partial text comes back as the head with an
  // empty body.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return {data, ""};
    data.append(buffer, static_cast<size_t>(n));
  }
  // The head keeps the line end of its last header (+2), so a search for "Name: value\r\n" also
  // finds that one. The body starts after all four characters.
  Answer answer{data.substr(0, head_end + 2), data.substr(head_end + 4)};
  size_t length = 0;
  if (auto at = answer.head.find("Content-Length: "); at != std::string::npos) {
    length = std::stoul(answer.head.substr(at + 16));
  }
  // A HEAD answer states a length but sends no body, so waiting for those bytes would be in vain.
  if (request.starts_with("HEAD ")) return answer;
  while (answer.body.size() < length) {
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, length - answer.body.size()));
    if (n <= 0) break;
    answer.body.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

// The iterator's own descriptor is counted too. It is there in every measurement, so comparisons
// between two counts still hold.
size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The server notices closed connections on its own thread: wait for it.
bool descriptors_settle_at(size_t limit) {
  // Up to 3000 tries 10 ms apart, about 30 seconds, and it returns as soon as the count is low
  // enough.
  for (int i = 0; i < 3000; ++i) {
    if (open_descriptors() <= limit) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// On Linux this figure is in KiB and is a high-water mark: it does not fall when memory is freed,
// so a difference of two readings shows only new peaks.
long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// Gives each test its own folder and server. One file lies beside the allowed media folder, so
// that a request can name an existing file outside the scope.
class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "media");
    std::ofstream(root_ / "media" / "clip 100%.mp4") << "0123456789";
    // The name holds a literal "%41". Decoded once too often it would become "aA.txt", which does
    // not exist.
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
  // Initialised from temp_, so it has to stay declared after it.
  const std::filesystem::path root_ = temp_.path();
  std::unique_ptr<AssetServer> server_;
};

TEST_F(AssetServerTest, ServesRangesOfFilesInScopeWithCors) {
  // "%20" stands for the space and "%25" for the percent sign in "clip 100%.mp4".
  const std::string target = url_of(encoded_root() + "/media/clip%20100%25.mp4");
  auto whole = get(server_->port(), target);
  EXPECT_EQ(status_of(whole), 200) << whole;
  EXPECT_EQ(body_of(whole), "0123456789");
  EXPECT_NE(whole.find("Content-Type: video/mp4"), std::string::npos);
  EXPECT_NE(whole.find("Access-Control-Allow-Origin: qiro://localhost"), std::string::npos);

  // Both ends of a range count: bytes 2 to 5 of "0123456789" are the four characters "2345".
  auto part = get(server_->port(), target, "Range: bytes=2-5\r\n");
  EXPECT_EQ(status_of(part), 206);
  EXPECT_EQ(body_of(part), "2345");
  EXPECT_NE(part.find("Content-Range: bytes 2-5/10"), std::string::npos);

  // The file has 10 bytes, so the last valid offset is 9 and a range that starts at 10 cannot be
  // met.
  EXPECT_EQ(status_of(get(server_->port(), target, "Range: bytes=10-\r\n")), 416);
  auto head = http(server_->port(), "HEAD " + target + " HTTP/1.0\r\nHost: x\r\n\r\n");
  EXPECT_EQ(status_of(head), 200);
  EXPECT_EQ(body_of(head), "");
}

TEST_F(AssetServerTest, KeepsEscapesThatNameLiteralPercentSigns) {
  // "%2541" decodes to "%41" and has to stay that way. A second decoding pass would look for
  // another file.
  auto answer = get(server_->port(), url_of(encoded_root() + "/media/a%2541.txt"));
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(body_of(answer), "literal");
}

TEST_F(AssetServerTest, RefusesWithoutTokenOutsideScopeAndOtherMethods) {
  const unsigned port = server_->port();
  // A missing or wrong token answers 404, as if nothing were there; 403 comes only once the token
  // is right and the file lies outside the scope.
  EXPECT_EQ(status_of(get(port, encoded_root() + "/media/clip%20100%25.mp4")), 404);
  EXPECT_EQ(status_of(get(port, "/" + server_->token() + "x" + encoded_root() + "/media/clip%20100%25.mp4")), 404);
  EXPECT_EQ(status_of(get(port, url_of(encoded_root() + "/outside.txt"))), 403);
  // Parent steps may be turned down at different stages, so any error status will do.
  for (const char* escape : {"/media/..%2Foutside.txt", "/media/../outside.txt", "/media/%2E%2E/outside.txt"})
    EXPECT_GE(status_of(get(port, url_of(encoded_root() + escape))), 400) << escape;
  EXPECT_EQ(status_of(get(port, url_of(encoded_root() + "/media/missing.mp4"))), 404);
  auto post = http(port, "POST " + url_of(encoded_root() + "/media/clip%20100%25.mp4") +
                             " HTTP/1.0\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(status_of(post), 405);
}

// Works in three phases on one server: many short connections, clients that leave early, then odd
// ranges with a memory limit. The descriptor count is compared after the first two phases, the
// memory peak around each case of the third.
TEST_F(AssetServerTest, HostileRequestsCostNeitherDescriptorsNorMemory) {
  const unsigned port = server_->port();
  const std::string clip = url_of(encoded_root() + "/media/clip%20100%25.mp4");
  const std::string big = url_of(encoded_root() + "/media/big.bin");
  {
    std::ofstream out(root_ / "media" / "big.bin", std::ios::binary);
    std::string megabyte(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) out << megabyte;
  }
  const auto request = [](const std::string& method, const std::string& target, const std::string& extra = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
  };
  // Taken while the server is already running, so its own listening descriptors are part of the
  // baseline.
  const size_t descriptors_before = open_descriptors();

  // 10,000 requests of HTTP/1.1 clients that close their connections, every
  // other one a seek.
  for (int i = 0; i < 10000; ++i) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0) << "request " << i;
    const bool seek = i % 2 == 0;
    auto answer = ask(fd, request("GET", clip, seek ? "Range: bytes=2-5\r\n" : ""));
    close(fd);
    ASSERT_EQ(status_of(answer.head), seek ? 206 : 200) << answer.head;
    ASSERT_EQ(answer.body, seek ? "2345" : "0123456789");
    if (i == 0) {
      EXPECT_NE(answer.head.find("Connection: close\r\n"), std::string::npos) << answer.head;
    }
  }
  // Clients that leave in the middle of a body.
  for (int connection = 0; connection < 200; ++connection) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    const std::string get_big = request("GET", big);
    (void)!write(fd, get_big.data(), get_big.size());
    // Takes at most 4 KiB of an 8 MiB body and then closes, which leaves the server with data it
    // can no longer deliver.
    char buffer[4096];
    (void)!read(fd, buffer, sizeof buffer);
    close(fd);
  }
  EXPECT_TRUE(descriptors_settle_at(descriptors_before + 2))
      << open_descriptors() << " descriptors open, " << descriptors_before << " before";

  struct Case {
    const char* name;
    std::string method, target, range;
    int status;
    std::string content_range;  // "" when absent
    std::string body;
    std::string content_length;
  };
  // With the loop below this makes 2001 ranges of 1 MiB each, close to 2 GiB if all were answered.
  // The expected answer holds the first range alone, 1048576 bytes.
  std::string many_ranges = "bytes=0-1048575";
  for (int i = 0; i < 2000; ++i) many_ranges += ",0-1048575";
  const Case cases[] = {
      {"beyond 64 bits", "GET", clip, "bytes=99999999999999999999-", 416, "bytes */10", "", "0"},
      {"past the end", "GET", clip, "bytes=10-20", 416, "bytes */10", "", "0"},
      {"several ranges: the first", "GET", clip, "bytes=2-3,5-6", 206, "bytes 2-3/10", "23", "2"},
      {"HEAD tells the length", "HEAD", clip, "", 200, "", "", "10"},
      {"HEAD of a range", "HEAD", clip, "bytes=1-", 206, "bytes 1-9/10", "", "9"},
      {"a multi-range answer built whole would take 2 GiB", "GET", big, many_ranges, 206,
       "bytes 0-1048575/8388608", std::string(1 << 20, 'x'), "1048576"},
  };
  for (const auto& c : cases) {
    // Read anew for each case, since the peak is shared by the whole process. The limit below is
    // 64 * 1024 KiB, or 64 MiB, far above the 1 MiB body and far below a joined answer.
    const long peak_before = peak_resident_kib();
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    auto answer = ask(fd, request(c.method, c.target, c.range.empty() ? "" : "Range: " + c.range + "\r\n"));
    close(fd);
    EXPECT_EQ(status_of(answer.head), c.status) << c.name << "\n" << answer.head;
    const auto range_at = answer.head.find("Content-Range: ");
    const auto range_end = answer.head.find("\r\n", range_at);
    // 15 is the length of "Content-Range: ". When the header is absent the first branch is taken
    // and range_end stays unused.
    const std::string content_range =
        range_at == std::string::npos ? "" : answer.head.substr(range_at + 15, range_end - range_at - 15);
    EXPECT_EQ(content_range, c.content_range) << c.name;
    EXPECT_NE(answer.head.find("Content-Length: " + c.content_length + "\r\n"), std::string::npos)
        << c.name << "\n" << answer.head;
    // A plain truth check prints the size on failure; an equality check would print both bodies,
    // up to 1 MiB each.
    EXPECT_TRUE(answer.body == c.body) << c.name << ": " << answer.body.size() << " bytes";
    EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024) << c.name;
  }
}
