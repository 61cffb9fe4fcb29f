/*
 * Checks the small pure functions that turn a web request into a command or a file answer. For IPC
 * these take the command from the path, the payload from content type and body, and the decision
 * whether the calling page may ask at all; the result is encoded as a status and a JSON body. The
 * byte range and MIME type tables cover what the asset side needs. Nothing here opens a window or
 * a socket, so each case is plain input against expected output.
 */
#include "platform/webview/ipc_protocol.h"

#include <gtest/gtest.h>

#include "platform/webview/byte_range.h"
#include "platform/webview/mime_types.h"

using namespace qiro::webview;

TEST(IpcProtocol, CommandOfPath) {
  EXPECT_EQ(ipc_command_of_path("/__ipc/get_displays"), "get_displays");
  EXPECT_EQ(ipc_command_of_path("/__ipc/plugin%3Awindow%7Cminimize"), "plugin:window|minimize");
  EXPECT_EQ(ipc_command_of_path("/__ipc/Get_displays%20"), "Get_displays ");
  // An empty command and no command differ: "/__ipc/" is an IPC path with an empty name, while a
  // foreign path or a malformed escape gives nullopt.
  EXPECT_EQ(ipc_command_of_path("/__ipc/"), "");
  EXPECT_EQ(ipc_command_of_path("/__ipc/bad%zz"), std::nullopt);
  EXPECT_EQ(ipc_command_of_path("/index.html"), std::nullopt);
  EXPECT_EQ(ipc_command_of_path("/__ipcx/get_displays"), std::nullopt);
}

// The content type picks the variant: bytes for octet-stream, in any letter case, and JSON for the
// JSON type with or without parameters. A missing type is read as JSON, and an empty JSON body
// becomes an empty object, so commands without arguments need no body.
TEST(IpcProtocol, PayloadByContentType) {
  const std::vector<uint8_t> json_text{'{', '"', 'a', '"', ':', '1', '}'};
  auto json = ipc_payload("application/json; charset=UTF-8", json_text);
  ASSERT_TRUE(json);
  EXPECT_EQ(std::get<nlohmann::json>(*json)["a"], 1);

  auto bytes = ipc_payload("Application/Octet-Stream", json_text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(*bytes), json_text);

  auto empty = ipc_payload("application/json", {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::get<nlohmann::json>(*empty).is_object());

  auto missing_type = ipc_payload("", {'[', '1', ']'});
  ASSERT_TRUE(missing_type);
  EXPECT_TRUE(std::get<nlohmann::json>(*missing_type).is_array());

  auto malformed = ipc_payload("application/json", {'{', 'a'});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(), "ipc request body is not valid JSON");
}

// Repeats the opening part, puts the middle once and repeats the closing part: "[", "", "]" with 3
// levels gives "[[[]]]".
std::vector<uint8_t> nested_text(const std::string& open, const std::string& middle, const std::string& close,
                                 size_t levels) {
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += open;
  text += middle;
  for (size_t i = 0; i < levels; ++i) text += close;
  return {text.begin(), text.end()};
}

TEST(IpcProtocol, DeeplyNestedBodiesAreRefusedBeforeAnyCommandSeesThem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    bool accepted;
  };
  // Arrays and objects count alike, and 128 levels are still accepted. The last case opens an
  // object and an array each time, so its 100000 repeats make 200000 levels, and it must end in
  // the same error as the case one past the limit.
  const Case cases[] = {
      {"arrays at the limit", nested_text("[", "", "]", 128), true},
      {"arrays one past the limit", nested_text("[", "", "]", 129), false},
      {"objects at the limit", nested_text("{\"a\":", "1", "}", 128), true},
      {"objects one past the limit", nested_text("{\"a\":", "1", "}", 129), false},
      {"a details value 100000 deep", nested_text("{\"details\":[", "0", "]}", 100000), false},
  };
  for (const auto& c : cases) {
    auto payload = ipc_payload("application/json", c.body);
    EXPECT_EQ(payload.ok(), c.accepted) << c.name;
    if (!c.accepted && !payload.ok()) {
      EXPECT_EQ(payload.error(), "ipc request body is nested too deeply: limit is 128 levels") << c.name;
    }
  }
}

// Only the names change; the values keep their case, which matters for paths.
TEST(IpcProtocol, HeadersAreLowerCased) {
  auto headers = lower_case_headers({{"X-Output-Bake-Directory", "/tmp/b"}, {"Content-Type", "application/json"}});
  EXPECT_EQ(headers.at("x-output-bake-directory"), "/tmp/b");
  EXPECT_EQ(headers.at("content-type"), "application/json");
}

TEST(IpcProtocol, OnlyOurOwnPagesMayCall) {
  const std::string page = "qiro://localhost/index.html?window=projection-output";
  EXPECT_TRUE(ipc_origin_allowed({}, page));
  EXPECT_TRUE(ipc_origin_allowed({{"origin", "qiro://localhost"}, {"referer", "qiro://localhost/index.html"}}, page));
  EXPECT_FALSE(ipc_origin_allowed({{"origin", "https://example.com"}}, page));
  EXPECT_FALSE(ipc_origin_allowed({{"origin", "qiro://localhost.evil"}}, page));
  EXPECT_FALSE(ipc_origin_allowed({{"origin", "null"}}, page));
  EXPECT_FALSE(ipc_origin_allowed({{"referer", "https://example.com/"}}, page));
  EXPECT_FALSE(ipc_origin_allowed({}, "https://example.com/"));
  EXPECT_FALSE(ipc_origin_allowed({}, "qiro://localhostx/index.html"));
  EXPECT_FALSE(ipc_origin_allowed({}, ""));
}

// The body passes through unchanged and only the status tells success from failure. An error
// therefore has to be JSON already, here a quoted string.
TEST(IpcProtocol, AnswerEncoding) {
  auto ok = ipc_answer(true, "[1,2]");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "[1,2]");
  auto failed = ipc_answer(false, "\"no display is available\"");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, "\"no display is available\"");
}

TEST(ByteRange, Table) {
  struct Case {
    const char* header;
    uint64_t size;
    // Equals the index of the alternative in the parsed variant, so the order of those
    // alternatives is part of what is tested.
    int kind;  // 0 whole, 1 range, 2 unsatisfiable
    uint64_t first, last;
  };
  // A suffix range counts from the end: "-3" of 10 bytes is 7 to 9, and "-30" is cut to the whole
  // file. A reversed or unreadable header is ignored and gives the whole file, but a start at or
  // past the end cannot be satisfied. 18446744073709551616 is two to the 64th; wrapped around it
  // would become 0 and wrongly select everything.
  const Case cases[] = {
      {"", 10, 0, 0, 0},           {"bytes=2-5", 10, 1, 2, 5},     {"bytes=2-", 10, 1, 2, 9},
      {"bytes=-3", 10, 1, 7, 9},   {"bytes=-30", 10, 1, 0, 9},     {"bytes=5-100", 10, 1, 5, 9},
      {"bytes=10-", 10, 2, 0, 0},  {"bytes=-0", 10, 2, 0, 0},      {"bytes=0-", 0, 2, 0, 0},
      {"bytes=5-2", 10, 0, 0, 0},  {"items=0-1", 10, 0, 0, 0},     {"bytes=x-1", 10, 0, 0, 0},
      // Only the first of several ranges is answered.
      {"bytes=0-1,4-5", 10, 1, 0, 1}, {"bytes=4-5, 0-1", 10, 1, 4, 5}, {"bytes=10-,0-1", 10, 2, 0, 0},
      // Beyond 64 bits: past every end, or up to the end.
      {"bytes=99999999999999999999-", 12, 2, 0, 0}, {"bytes=18446744073709551616-", 12, 2, 0, 0},
      {"bytes=0-99999999999999999999", 12, 1, 0, 11}, {"bytes=-99999999999999999999", 12, 1, 0, 11},
  };
  for (const auto& c : cases) {
    auto range = parse_byte_range(c.header, c.size);
    // Stops the test on a wrong kind, because std::get below would throw on another alternative.
    ASSERT_EQ(static_cast<int>(range.index()), c.kind) << c.header;
    if (c.kind == 1) {
      EXPECT_EQ(std::get<ByteRange>(range).first, c.first) << c.header;
      EXPECT_EQ(std::get<ByteRange>(range).last, c.last) << c.header;
    }
  }
}

TEST(MimeTypes, ByExtension) {
  EXPECT_EQ(mime_type_of("/index.html"), "text/html");
  EXPECT_EQ(mime_type_of("/assets/index.JS"), "text/javascript");
  EXPECT_EQ(mime_type_of("/home/a/clip.MP4"), "video/mp4");
  EXPECT_EQ(mime_type_of("/logo/QIRO_B.png"), "image/png");
  // The dot belongs to the folder, so the file has no extension and gets the generic binary type.
  EXPECT_EQ(mime_type_of("/a.dir/noext"), "application/octet-stream");
  EXPECT_EQ(mime_type_of("/favicon.svg"), "image/svg+xml");
}
