/*
 * Checks that a URL is opened only if it equals the one allowed address exactly. The recorder is
 * created before the first call and collects what the opener was started with.
 */
#include "system_commands/system_commands.h"

#include <gtest/gtest.h>

#include "config/identity.h"
#include "tests/support/opener_recorder.h"

namespace qiro::system_commands {
namespace {

using Call = test_support::OpenerRecorder::Call;

TEST(OpenExternalUrl, OnlyTheExactAllowedAddressIsOpened) {
  test_support::OpenerRecorder opener;
  // Near misses: a missing or doubled slash, another scheme, changed letter case, surrounding
  // spaces and trailing text. Comparing by prefix or ignoring case would let some of them through.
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
  // Compares the whole list, so a wrong address or argument fails too.
  EXPECT_EQ(opener.wait_for_calls(1), std::vector<Call>{{"https://qiro.example/"}})
      << "one call, the address as its only argument";
}

}  // namespace
}  // namespace qiro::system_commands
