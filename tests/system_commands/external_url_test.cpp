#include "lib/system_commands/external_url.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/external_url.h"
#include "tests/support/temp_folder.h"

namespace qiro::system_commands {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// Puts a fake xdg-open first on PATH that appends its argument count and
// arguments, one a line, to a log.
class FakeXdgOpen {
 public:
  FakeXdgOpen() : old_path_(getenv("PATH") ? getenv("PATH") : "") {
    write_file(dir_ / "xdg-open",
               "#!/bin/sh\n"
               "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" + log().string() + "'\n");
    fs::permissions(dir_ / "xdg-open", fs::perms(0755));
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeXdgOpen() { setenv("PATH", old_path_.c_str(), 1); }
  fs::path log() const { return dir_ / "calls.log"; }

  // The launch runs on its own thread; wait until the fake has written.
  std::string wait_for_log() const {
    for (int i = 0; i < 1000 && !fs::exists(log()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(log());
  }

 private:
  TempFolder dir_;
  std::string old_path_;
};

TEST(OpenExternalUrl, OnlyTheExactAllowedAddressIsOpened) {
  FakeXdgOpen xdg_open;
  const char* refused[] = {
      "https://qiro.example",   "https://qiro.example//", "https://qiro.example/x", "HTTPS://qiro.example/",
      "http://qiro.example/",   "https://QIRO.example/",  " https://qiro.example/", "https://qiro.example/ ",
      "",                       "https://qiro.example/; rm -rf ~",
  };
  for (const char* url : refused) {
    auto answer = open_external_url(url);
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_EQ(answer.error(), "external URL is not allowed");
  }
  EXPECT_EQ(config::kAllowedExternalUrl, "https://qiro.example/");
  ASSERT_TRUE(open_external_url("https://qiro.example/").ok());
  EXPECT_EQ(xdg_open.wait_for_log(), "1\nhttps://qiro.example/\n") << "one call, the address as its only argument";
}

}  // namespace
}  // namespace qiro::system_commands
