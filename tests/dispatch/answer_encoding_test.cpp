/*
 * Checks the JSON text that command answers turn into, and how deferred and throwing command
 * bodies reach the caller. The first tests call encode_answer directly and compare whole strings,
 * so key order and escaping count. The later ones run a body through handle_command with a
 * CapturedAnswer that records what was sent back.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatch/answer_encoding.h"
#include "app/dispatch/command_binding.h"
#include "tests/dispatch/dispatch_fixture.h"

namespace qiro::dispatch::testing {

struct SampleRecord {
  std::string path;
  uint32_t max_height;
};

// ordered_json keeps keys in the order they are inserted, so path comes out ahead of maxHeight; a
// plain json object would sort them the other way round.
nlohmann::ordered_json to_ordered_json(const SampleRecord& record) {
  return {{"path", record.path}, {"maxHeight", record.max_height}};
}

namespace {

TEST(AnswerEncoding, WritesEachAnswerKind) {
  EXPECT_EQ(encode_answer(std::monostate{}), "null");
  EXPECT_EQ(encode_answer(true), "true");
  // The largest uint64_t has no exact double and does not fit a signed integer, so a detour
  // through either type would change the digits.
  EXPECT_EQ(encode_answer(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(encode_answer(std::string("a \"b\"\n")), R"("a \"b\"\n")");
  EXPECT_EQ(encode_answer(std::vector<std::string>{"Arial", "Noto Sans"}), R"(["Arial","Noto Sans"])");
  // The bytes sit on both sides of each change in digit count: 9 and 10, 99 and 100.
  EXPECT_EQ(encode_answer(std::vector<uint8_t>{0, 9, 10, 99, 100, 255}), "[0,9,10,99,100,255]");
  EXPECT_EQ(encode_answer(std::vector<uint8_t>{}), "[]");
  // A held value has its keys sorted, however it arrived.
  EXPECT_EQ(encode_answer(nlohmann::json::parse(R"({"streams": [{"b": 1, "a": 2}], "format": {}})")),
            R"({"format":{},"streams":[{"a":2,"b":1}]})");
  // A record keeps its declaration order.
  EXPECT_EQ(encode_answer(SampleRecord{"/p.mp4", 240}), R"({"path":"/p.mp4","maxHeight":240})");
  EXPECT_EQ(encode_answer(std::vector<SampleRecord>{{"/a", 720}, {"/b", 360}}),
            R"([{"path":"/a","maxHeight":720},{"path":"/b","maxHeight":360}])");
  EXPECT_EQ(encode_answer(std::vector<SampleRecord>{}), "[]");
}

TEST(AnswerEncoding, ReplacesInvalidUtf8InsteadOfFailing) {
  // A lone 0xFF byte can't occur in UTF-8. It becomes U+FFFD, whose three bytes are EF BF BD, and
  // the text around it is kept.
  EXPECT_EQ(encode_answer(std::string("/media/\xff.mp4")), "\"/media/\xEF\xBF\xBD.mp4\"");
}

TEST(AnswerEncoding, DiagnosticsSnapshotIsWrittenByItsSerializer) {
  const auto snapshot = default_native_diagnostics();
  // Compared with the serializer's own output, not a fixed string, so new snapshot fields need no
  // change here.
  EXPECT_EQ(encode_answer(snapshot), serialize_native_diagnostics(snapshot));
}

// A task body may hand its work to the blocking runner and answer later,
// leaving its task worker free meanwhile.
oneshot::Receiver<Result<std::string>> deferred_echo(BlockingRunner& blocking, std::string text) {
  // The job captures text by value because this function can return before the job runs.
  return worker_answer(blocking.spawn([text] { return Result<std::string>(text + "!"); }), "echo worker failed: ");
}

oneshot::Receiver<Result<std::string>> deferred_failure(BlockingRunner& blocking) {
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  return worker_answer(blocking.spawn([]() -> Result<std::string> { throw std::runtime_error("boom"); }),
                       "echo worker failed: ");
}

TEST_F(DispatchTest, DeferredAnswersArriveWhenTheBlockingJobEnds) {
  auto echoed = std::make_shared<webview::CapturedAnswer>();
  handle_command<&deferred_echo>("echo", {"blocking", "text"},
                                 webview::FakeHost::make_request("echo", nlohmann::json{{"text", "hi"}}, "main", echoed),
                                 context);
  ASSERT_TRUE(echoed->wait());
  EXPECT_EQ(echoed->body(), "\"hi!\"");

  auto failed = std::make_shared<webview::CapturedAnswer>();
  handle_command<&deferred_failure>("fail", {"blocking"},
                                    webview::FakeHost::make_request("fail", nlohmann::json::object(), "main", failed),
                                    context);
  ASSERT_TRUE(failed->wait());
  // Three parts are joined: the prefix passed by deferred_failure, the wording for a job that
  // threw, and the exception's own text.
  EXPECT_EQ(failed->error(), "echo worker failed: blocking job panicked: boom");
}

Result<std::string> throwing_body(std::string) { throw std::runtime_error("broken"); }

TEST_F(DispatchTest, ABodyThatThrowsIsAnsweredWithItsText) {
  auto answer = std::make_shared<webview::CapturedAnswer>();
  handle_command<&throwing_body>("throws", {"path"},
                                 webview::FakeHost::make_request("throws", nlohmann::json{{"path", "p"}}, "main", answer),
                                 context);
  // No wait here: this body returns a plain Result, so the answer must be there once
  // handle_command returns.
  ASSERT_TRUE(answer->answered());
  EXPECT_EQ(answer->error(), "command throws failed: broken");
}

}  // namespace
}  // namespace qiro::dispatch::testing
