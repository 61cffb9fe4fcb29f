/*
 * Sends commands through the dispatcher by way of a fake host and checks how arguments are read,
 * which errors come back and on which thread the answer is sent. A request goes from the host to
 * invoke_dispatcher, which looks the name up in the command table and reads the keyed arguments
 * before the body runs; the body then runs on the calling thread or in the task pool. Many cases
 * use an error from the body as proof that the arguments were accepted. The error strings are
 * compared whole, so a change of wording fails here.
 */
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/dispatcher.h"
#include "tests/dispatch/dispatch_fixture.h"
#include "tests/support/opener_recorder.h"

namespace qiro::dispatch::testing {
namespace {

// One row of the argument table: a command, its payload and the expected outcome.
struct ArgCase {
  const char* command;
  // Kept as JSON text and parsed by call, so 1920.0 stays a floating point number and 4294967296
  // stays an integer.
  const char* args;
  const char* error;  // the whole answered text; empty for a success
};

// Argument reading, in the table's order, with the texts the page receives;
// past the arguments, each command answers from its body.
const ArgCase kArgCases[] = {
    // Missing and mistyped keys.
    {"read_image_file", R"({})",
     "invalid args `path` for command `read_image_file`: command read_image_file missing required key path"},
    {"read_image_file", R"({"path": null})",
     "invalid args `path` for command `read_image_file`: invalid type: null, expected a string"},
    {"read_image_file", R"({"path": true})",
     "invalid args `path` for command `read_image_file`: invalid type: boolean `true`, expected a string"},
    {"read_image_file", R"({"path": ["a"]})",
     "invalid args `path` for command `read_image_file`: invalid type: sequence, expected a string"},
    {"read_image_file", R"([1])",
     "invalid args `path` for command `read_image_file`: command read_image_file missing required key path"},
    {"read_image_file", R"({"path": "/nonexistent/x", "unknown": 1})", "No such file or directory (os error 2)"},
    {"save_project_file", R"({"path": "/x"})",
     "invalid args `contents` for command `save_project_file`: command save_project_file missing required key "
     "contents"},
    // Reading order: directory comes before width.
    {"start_output_bake_encoder", R"({"outputId": "o", "height": 1080, "fps": 30})",
     "invalid args `directory` for command `start_output_bake_encoder`: command start_output_bake_encoder missing "
     "required key directory"},
    // Integers.
    {"start_output_bake_encoder", R"({"directory": "d", "outputId": "o", "width": 1920.5, "height": 1080, "fps": 30})",
     "invalid args `width` for command `start_output_bake_encoder`: invalid type: floating point `1920.5`, expected "
     "u32"},
    {"start_output_bake_encoder", R"({"directory": "d", "outputId": "o", "width": 1920.0, "height": 1080, "fps": 30})",
     "invalid args `width` for command `start_output_bake_encoder`: invalid type: floating point `1920.0`, expected "
     "u32"},
    {"start_output_bake_encoder", R"({"directory": "d", "outputId": "o", "width": -1, "height": 1080, "fps": 30})",
     "invalid args `width` for command `start_output_bake_encoder`: invalid value: integer `-1`, expected u32"},
    {"start_output_bake_encoder",
     R"({"directory": "d", "outputId": "o", "width": 4294967296, "height": 1080, "fps": 30})",
     "invalid args `width` for command `start_output_bake_encoder`: invalid value: integer `4294967296`, expected "
     "u32"},
    {"start_output_bake_encoder", R"({"directory": "d", "outputId": "o", "width": "x", "height": 1080, "fps": 30})",
     "invalid args `width` for command `start_output_bake_encoder`: invalid type: string \"x\", expected u32"},
    // f64 takes integers.
    {"start_output_bake_encoder",
     R"({"directory": "d", "outputId": "o", "width": 4294967295, "height": 0, "fps": 30})",
     "output bake size must be greater than zero"},
    {"start_output_bake_encoder", R"({"directory": "d", "outputId": "o", "width": 1, "height": 1, "fps": "30"})",
     "invalid args `fps` for command `start_output_bake_encoder`: invalid type: string \"30\", expected f64"},
    {"set_decoder_cache_budget_bytes", R"({"budgetBytes": -1})",
     "invalid args `budgetBytes` for command `set_decoder_cache_budget_bytes`: invalid value: integer `-1`, "
     "expected u64"},
    {"set_decoder_cache_budget_bytes", R"({"budgetBytes": 18446744073709551615})", ""},
    {"render_native_output_bake_frame",
     R"({"directory": "d", "outputId": "o", "width": 1, "height": 1, "frameIndex": 9223372036854775808})",
     "invalid args `frameIndex` for command `render_native_output_bake_frame`: invalid value: integer "
     "`9223372036854775808`, expected i64"},
    {"render_native_output_bake_frame",
     R"({"directory": "d", "outputId": "o", "width": 1, "height": 1, "frameIndex": -5})",
     "invalid args `targetTime` for command `render_native_output_bake_frame`: command "
     "render_native_output_bake_frame missing required key targetTime"},
    {"render_native_output_bake_frame",
     R"({"directory": "d", "outputId": "o", "width": 1, "height": 1, "frameIndex": 0, "targetTime": 0,
         "timelineState": 5})",
     "invalid args `timelineState` for command `render_native_output_bake_frame`: invalid type: integer `5`, "
     "expected struct NativeTimelineState"},
    {"render_native_output_bake_frame",
     R"({"directory": "d", "outputId": "o", "width": 1, "height": 1, "frameIndex": 0, "targetTime": 0,
         "timelineState": null})",
     "native renderer is not initialized"},
    // Optional keys: absent and null give none.
    {"preview_diagnostic_log", R"({"message": "m"})", ""},
    {"preview_diagnostic_log", R"({"message": "m", "details": null})", ""},
    {"preview_diagnostic_log", R"({"details": {"a": 1}})",
     "invalid args `message` for command `preview_diagnostic_log`: command preview_diagnostic_log missing required "
     "key message"},
    {"open_projection_output_window", R"({})", "no display is available"},
    {"open_projection_output_window", R"({"displayId": null, "deferVisibilityUntilNativePresent": null})",
     "no display is available"},
    {"open_projection_output_window", R"({"displayId": 5})",
     "invalid args `displayId` for command `open_projection_output_window`: invalid type: integer `5`, expected a "
     "string"},
    {"open_projection_output_window", R"({"deferVisibilityUntilNativePresent": "yes"})",
     "invalid args `deferVisibilityUntilNativePresent` for command `open_projection_output_window`: invalid type: "
     "string \"yes\", expected a boolean"},
    // Proxy kinds.
    {"create_video_proxy", R"({"sourcePath": "/v.mp4", "maxHeight": 240})",
     "source video does not exist"},
    {"create_video_proxy", R"({"sourcePath": "/v.mp4", "maxHeight": 240, "proxyKind": null})",
     "source video does not exist"},
    {"create_video_proxy", R"({"sourcePath": "/v.mp4", "maxHeight": 240, "proxyKind": "editorAlpha"})",
     "source video does not exist"},
    {"create_video_proxy", R"({"sourcePath": "/v.mp4", "maxHeight": 240, "proxyKind": "Standard"})",
     "invalid args `proxyKind` for command `create_video_proxy`: unknown variant `Standard`, expected one of "
     "`standard`, `alpha`, `editorStandard`, `editorAlpha`"},
    {"create_video_proxy", R"({"sourcePath": "/v.mp4", "maxHeight": 240, "proxyKind": 5})",
     "invalid args `proxyKind` for command `create_video_proxy`: invalid type: integer `5`, expected string or map"},
    // Arrays.
    {"get_existing_video_proxies", R"({"sourcePath": "/v.mp4", "maxHeights": {}})",
     "invalid args `maxHeights` for command `get_existing_video_proxies`: invalid type: map, expected a sequence"},
    {"get_existing_video_proxies", R"({"sourcePath": "/v.mp4", "maxHeights": [240, "x"]})",
     "invalid args `maxHeights` for command `get_existing_video_proxies`: invalid type: string \"x\", expected u32"},
    {"get_existing_video_proxies", R"({"sourcePath": "/v.mp4", "maxHeights": [720, 360, 240]})",
     "source video does not exist"},
    {"append_output_bake_profile_log", R"({"directory": "d", "entries": "x"})",
     "invalid args `entries` for command `append_output_bake_profile_log`: invalid type: string \"x\", expected a "
     "sequence"},
    // Records, by their own readers.
    {"update_native_timeline", R"({})",
     "invalid args `timelineState` for command `update_native_timeline`: command update_native_timeline missing "
     "required key timelineState"},
    {"update_native_timeline", R"({"timelineState": 5})",
     "invalid args `timelineState` for command `update_native_timeline`: invalid type: integer `5`, expected struct "
     "NativeTimelineState"},
    {"start_native_output_bake", R"({"request": "x"})",
     "invalid args `request` for command `start_native_output_bake`: invalid type: string \"x\", expected struct "
     "NativeOutputBakeStartRequest"},
    // The raw request takes any payload to its body.
    {"write_output_bake_raw_frame", R"({"a": 1})", "output bake directory is required"},
};

// The integer rows sit on the type limits. A width of 4294967296 is one past the largest u32 and
// is refused, while 4294967295 is read, so that row gets as far as the body's complaint about
// height 0. A frameIndex of 9223372036854775808 is one past the largest i64; -5 is accepted, and
// the error moves on to the next key, targetTime.
TEST_F(DispatchTest, ReadsArgumentsInOrderWithTheirErrorTexts) {
  for (const auto& c : kArgCases) {
    auto answer = call(c.command, c.args);
    // A row without an error text must succeed, and a row with one must fail. Comparing both flags
    // at once covers a command that succeeds where it should not, as well as the reverse.
    EXPECT_EQ(answer->ok(), std::string(c.error).empty()) << c.command << " " << c.args;
    // The command and payload are printed because the loop runs through many rows and the failing
    // source line is the same for each.
    EXPECT_EQ(answer->error(), c.error) << c.command << " " << c.args;
  }
}

// A bytes payload has no keys to look up, so reading stops at the first keyed argument with its
// own wording, different from that of a missing key.
TEST_F(DispatchTest, BytesPayloadFailsAtTheFirstKeyedArgument) {
  // Each pair names a command and the key it reads first. displayId is here although it is
  // optional in JSON: absent or null gives none there, but a bytes payload is still an error.
  const std::pair<const char*, const char*> keyed[] = {
      {"read_image_file", "path"},       {"open_cache_folder", "cacheKind"},
      {"create_video_proxy", "sourcePath"}, {"update_native_timeline", "timelineState"},
      {"preview_diagnostic_log", "message"}, {"open_projection_output_window", "displayId"},
  };
  for (auto [command, key] : keyed) {
    auto answer = host.invoke_bytes(command, {1, 2, 3});
    // Stops the test if no answer comes, since the error text is only worth reading after one has
    // arrived.
    ASSERT_TRUE(answer->wait());
    EXPECT_EQ(answer->error(), std::string("invalid args `") + key + "` for command `" + command + "`: command " +
                                   command + " expected a value for key " + key +
                                   " but the IPC call used a bytes payload");
  }
}

// Commands that read no keyed argument must not reject a payload for its form. Each one is sent
// raw bytes and then a bare JSON string, neither of which could supply a key.
TEST_F(DispatchTest, CommandsWithoutKeysRunWithAnyPayload) {
  // The folder commands then answer this instead of touching a real folder.
  host.set_app_local_data_dir(make_error("no local data folder"));
  // These two need the local data folder, which the host now refuses to give, so their answer is
  // known exactly.
  const std::set<std::string> folder_commands = {"clear_video_proxies", "open_video_proxy_folder"};
  // Every other one answers from its body, past the arguments.
  const char* keyless[] = {"get_system_fonts",        "get_system_ram_bytes",   "get_displays",
                           "check_media_tools",       "clear_video_proxies",    "open_video_proxy_folder",
                           "restore_main_window",     "close_projection_output_windows", "list_preset_media",
                           "shutdown_native_engine",  "get_native_diagnostics", "write_output_bake_raw_frame"};
  for (const char* command : keyless) {
    // Both requests are sent while the list is built, before the first answer is waited for.
    for (auto answer : {host.invoke_bytes(command, {7}), host.invoke(command, nlohmann::json("text"))}) {
      ASSERT_TRUE(answer->wait());
      if (folder_commands.count(command)) {
        EXPECT_EQ(answer->error(), "no local data folder");
      } else {
        // What the body answers can depend on the machine, such as its displays or installed
        // tools, so the check is just that argument reading did not fail.
        EXPECT_EQ(answer->error().find("invalid args"), std::string::npos) << command;
      }
    }
  }
}

TEST_F(DispatchTest, SystemRamIsAnsweredAsADecimalNumber) {
  auto answer = call("get_system_ram_bytes", "{}");
  ASSERT_TRUE(answer->ok());
  // stoull stops quietly at the first character that is not a digit, so this line alone would
  // accept 16e9 or 16.5.
  EXPECT_GT(std::stoull(answer->body()), 0u);
  // Finds any character that is not a digit, which rules out quotes, a sign, a decimal point and
  // an exponent.
  EXPECT_EQ(answer->body().find_first_not_of("0123456789"), std::string::npos);
}

// Lookup is exact: other letter case, an empty name, a space before or after, and a name one
// letter short must all miss.
TEST_F(DispatchTest, NamesNotInTheTableAreNotHandled) {
  for (const char* name : {"Read_image_file", "READ_IMAGE_FILE", "", "read_image_file ", " get_displays",
                           "get_display", "plugin_dialog"}) {
    auto answer = host.invoke(name, nlohmann::json::object());
    ASSERT_TRUE(answer->wait());
    // The name is repeated as it was sent, stray spaces included.
    EXPECT_EQ(answer->error(), std::string("Command ") + name + " not found");

    auto unanswered = std::make_shared<webview::CapturedAnswer>();
    // The same name goes straight to the dispatcher this time, without the host around it. It must
    // return false and leave the responder unused, so the caller can still give the not-found
    // answer; answering here as well would send two.
    EXPECT_FALSE(invoke_dispatcher(webview::FakeHost::make_request(name, nlohmann::json::object(), "main", unanswered),
                                   context));
    EXPECT_FALSE(unanswered->answered());
  }
}

// The forty-four commands of the page and the two cancels of the media tools;
// the tasks are the seven of the command surface and the frame-file encode,
// which waits for ffmpeg off the main thread.
TEST(CommandTable, HoldsTheFortySixCommandsWithEightTasks) {
  // The commands expected to run in the task pool. Moving a command between the pool and the
  // calling thread has to be matched here.
  const std::set<std::string> tasks = {"create_video_proxy",        "get_media_metadata",
                                       "close_native_renderer",     "optimize_video_to_hap",
                                       "detect_media_alpha_frame",  "get_existing_video_proxies",
                                       "open_projection_output_window", "encode_output_bake"};
  const auto& table = command_table();
  EXPECT_EQ(table.size(), 46u);
  for (const auto& [name, command] : table) {
    // Checks both directions: a listed command must be a task, and an unlisted one must not be.
    EXPECT_EQ(command.runs == Runs::Task, tasks.count(std::string(name)) == 1) << name;
    // Names run from 12 characters, as in get_displays, to 31, as in
    // render_native_output_bake_frame. A shorter or longer name means these bounds need changing
    // too.
    EXPECT_GE(name.size(), 12u) << name;
    EXPECT_LE(name.size(), 31u) << name;
  }
}

// Answers on the thread that sends them, so the test sees where a command ran.
struct ThreadAnswer {
  // Guards thread and body, which the responder writes from whichever thread sends the answer.
  std::mutex mutex;
  std::condition_variable done;
  // Empty until the answer arrives, so it also serves as the condition that wait checks.
  std::optional<std::thread::id> thread;
  std::string body;

  // The responder keeps a pointer to this object, so the ThreadAnswer must outlive the answer; the
  // tests make sure of that by calling wait before it goes out of scope.
  webview::IpcRequest request(const std::string& command) {
    webview::IpcRequest request;
    request.command = command;
    request.responder = webview::Responder([this](bool, std::string json) {
      std::lock_guard lock(mutex);
      thread = std::this_thread::get_id();
      body = std::move(json);
      // Notifying with the lock held keeps wait from returning, and the caller from destroying
      // this object, before notify_all has finished.
      done.notify_all();
    });
    return request;
  }
  std::thread::id wait() {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so an answer sent on the calling thread before wait
    // was called is not missed, and a spurious wake-up goes back to sleep.
    done.wait(lock, [&] { return thread.has_value(); });
    return *thread;
  }
};

// Neither request carries a payload, so both commands fail on a missing key and no media file is
// needed. What differs is the thread that sends the error.
TEST_F(DispatchTest, TaskCommandsAreHandledAtOnceAndAnsweredFromTheTaskPool) {
  ThreadAnswer task;
  // True means the dispatcher took the request, not that it has been answered; a task's answer may
  // still be on its way.
  EXPECT_TRUE(invoke_dispatcher(task.request("get_media_metadata"), context));
  EXPECT_NE(task.wait(), std::this_thread::get_id());
  // Read without the lock, which is fine only after wait has returned. The responder receives
  // JSON, so the error text is itself a quoted string.
  EXPECT_EQ(task.body,
            "\"invalid args `sourcePath` for command `get_media_metadata`: command get_media_metadata missing required "
            "key sourcePath\"");

  ThreadAnswer sync;
  EXPECT_TRUE(invoke_dispatcher(sync.request("read_image_file"), context));
  // A command that is not a task is answered on the caller's own thread, so the answer is already
  // there when wait is called.
  EXPECT_EQ(sync.wait(), std::this_thread::get_id());
}

// Runs the whole table with an empty object. Commands with required keys stop at their arguments,
// and the others run their bodies for real, so a command added to the table is covered without a
// change here.
TEST_F(DispatchTest, EveryCommandIsAnsweredOnce) {
  // Real bodies run here: folders go to the fake host's temporary data
  // folder, and the desktop's opener is a recorder.
  test_support::OpenerRecorder opener;
  // The recorder is created before this loop so that it is in place when a command opens a folder.
  for (const auto& [name, command] : command_table()) {
    auto answer = call(std::string(name), "{}");
    // call has already waited for one answer, so this catches a second one, for example from a
    // body that answers and then also returns an error.
    EXPECT_EQ(answer->times_answered(), 1) << name;
  }
  const auto proxies = (*host.app_local_data_dir() / "video-proxies").string();
  // Comparing the whole list also shows that the table run recorded a single opener call, for the
  // proxy folder.
  EXPECT_EQ(opener.wait_for_calls(1), std::vector<test_support::OpenerRecorder::Call>{{proxies}});
}

}  // namespace
}  // namespace qiro::dispatch::testing
