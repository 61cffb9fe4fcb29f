// The media-tool commands as the page calls them, through the dispatcher.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bake/output_bake_processes.h"
#include "app/dispatch/dispatch_context.h"
#include "app/dispatch/dispatcher.h"
#include "media_tools/encode_to_file.h"
#include "media_fixtures.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/path_containment.h"
#include "platform/system/task_pool.h"
#include "platform/webview/fake_host.h"
#include "tests/support/opener_recorder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::OpenerRecorder;
using qiro::test_support::TempFolder;
using qiro::test_support::ScopedEnv;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sends commands through the fake host into the real dispatcher, so argument reading, path checks,
// tool lookup and error text are all exercised together. Tests put shell scripts into resources to
// stand in for ffmpeg and ffprobe, and find the caches under data. call() waits for an answer;
// tests that need a command still running use host.invoke() and keep the answer.
class MediaCommands : public ::testing::Test {
 protected:
  MediaCommands() {
    // The handler uses context, which is declared after host. That works because it is first
    // touched when a command arrives, by which time all members are built.
    host.set_command_handler(
        [this](qiro::webview::IpcRequest&& request) { return invoke_dispatcher(std::move(request), context); });
    host.set_resource_dir(resources.path());
    host.set_app_local_data_dir(data.path() / "com.qiro.app");
  }

  // Omitted arguments arrive as JSON null and are sent as an empty object. A missing answer is
  // recorded as a failure after 20 seconds, but the test goes on, so callers that depend on it
  // must assert for themselves.
  std::shared_ptr<qiro::webview::CapturedAnswer> call(const std::string& command, nlohmann::json args = {}) {
    auto answer = host.invoke(command, args.is_null() ? nlohmann::json::object() : std::move(args));
    EXPECT_TRUE(answer->wait(20s)) << command << " got no answer";
    return answer;
  }

  TempFolder resources;
  TempFolder data;
  qiro::webview::FakeHost host;
  qiro::NativeEngineState state = qiro::make_native_engine_state();
  qiro::OutputBakeProcesses processes;
  // One blocking thread only: an encode that took it would hold up every probe.
  qiro::BlockingRunner blocking{1};
  qiro::TaskPool tasks{2};
  // Members are initialised in the order they are declared, so the context must stay after
  // everything it is built from.
  qiro::dispatch::DispatchContext context{host, state, processes, tasks, blocking};
};

TEST_F(MediaCommands, CheckMediaToolsUsesTheResourceFolder) {
  resources.script("bin/ffmpeg", "exit 0");
  // The script exists but exits with 1: a tool counts as present when it runs successfully, not
  // when its file is found.
  resources.script("ffmpeg/linux-x86_64/ffprobe", "exit 1");
  auto answer = call("check_media_tools");
  EXPECT_EQ(answer->body(), R"({"ffmpeg":true,"ffprobe":false})");
}

TEST_F(MediaCommands, MissingToolsFailWithTheSystemText) {
  const std::string source = media_test::media_fixtures().h264.string();
  TempFolder empty;
  // The resource folder holds no tools, so lookup falls back to the bare names, and with an empty
  // folder as PATH these cannot be started. The guard covers the rest of the test.
  ScopedEnv path("PATH", empty.path().string());
  EXPECT_EQ(call("check_media_tools")->body(), R"({"ffmpeg":false,"ffprobe":false})");
  for (const auto& [command, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"create_video_proxy", {{"sourcePath", source}, {"maxHeight", 60}}},
           {"optimize_video_to_hap", {{"sourcePath", source}, {"targetKind", "hap"}}},
           {"detect_media_alpha_frame", {{"sourcePath", source}}}}) {
    EXPECT_EQ(call(command, args)->error(), "failed to run ffmpeg: No such file or directory (os error 2)")
        << command;
  }
  EXPECT_EQ(call("get_media_metadata", {{"sourcePath", source}})->error(),
            "failed to run ffprobe: No such file or directory (os error 2)");
}

TEST_F(MediaCommands, MetadataIsAHeldJsonValueWithSortedKeys) {
  auto answer = call("get_media_metadata", {{"sourcePath", media_test::media_fixtures().odd_size.string()}});
  ASSERT_TRUE(answer->ok()) << answer->error();
  const std::string body = answer->body();
  // The raw text is compared because parsing would lose the order of keys: "format" before
  // "streams", and "bit_rate" first inside it.
  EXPECT_EQ(body.rfind(R"({"format":{"bit_rate":)", 0), 0u) << body.substr(0, 60);
  EXPECT_EQ(nlohmann::json::parse(body)["streams"][0]["width"], 322);
  EXPECT_EQ(call("detect_media_alpha_frame", {{"sourcePath", media_test::media_fixtures().vp9_alpha.string()}})
                ->body(),
            "true");
}

TEST_F(MediaCommands, EncodesNeverHoldUpProbes) {
  const fs::path release = data.path() / "release";
  const fs::path started = data.path() / "started";
  fs::create_directories(started);
  // Encodes say they started, then wait for the release file (two minutes at
  // most, longer than a busy machine takes to get there); probes answer at once.
  resources.script("bin/ffmpeg", "for last; do :; done\n"
                                 "case \"$*\" in *alphaextract*) exit 0;; esac\n"
                                 "touch '" + started.string() + "'/$$\n"
                                 "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 6000 ]; do "
                                 "sleep 0.02; i=$((i+1)); done\n" +
                                 media_test::write_video_to_output());
  // The keys are printed in the wrong order on purpose of the later check, which expects them
  // sorted.
  resources.script("bin/ffprobe", R"(echo '{"streams": [], "format": {}}')");
  const std::string source = media_test::media_fixtures().h264.string();
  // Started with host.invoke() since call() would wait for the end, and these two must stay
  // unfinished while the probes run.
  auto proxy = host.invoke("create_video_proxy", {{"sourcePath", source}, {"maxHeight", 60}});
  auto hap = host.invoke("optimize_video_to_hap", {{"sourcePath", source}, {"targetKind", "hap"}});
  // Each encode leaves one file named by its process id and never removes it, so this counts
  // encodes started so far.
  const auto encodes_running = [&] { return std::distance(fs::directory_iterator(started), {}); };
  // Polls for at most 2000 * 10 ms, about 20 seconds.
  for (int i = 0; i < 2000 && encodes_running() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(encodes_running(), 2) << "both encodes run before the probes are asked";

  // Arguments containing "alphaextract" take the script's early exit, so this ffmpeg run does not
  // wait for the release file.
  EXPECT_EQ(call("detect_media_alpha_frame", {{"sourcePath", source}})->body(), "true");
  EXPECT_EQ(call("get_media_metadata", {{"sourcePath", source}})->body(), R"({"format":{},"streams":[]})");
  // The 60-line proxy is still being encoded and must not be listed yet.
  EXPECT_EQ(call("get_existing_video_proxies", {{"sourcePath", source}, {"maxHeights", {60}}})->body(), "[]");
  // Checked after the probes have answered, which proves that they did not simply wait for the
  // encodes to finish.
  EXPECT_FALSE(proxy->answered());
  EXPECT_FALSE(hap->answered());

  // Creating the file ends the wait loop in both scripts.
  std::ofstream(release) << "go";
  ASSERT_TRUE(proxy->wait(60s) && hap->wait(60s));
  ASSERT_TRUE(proxy->ok()) << proxy->error();
  const std::string proxy_path = nlohmann::json::parse(proxy->body());
  EXPECT_EQ(fs::path(proxy_path).parent_path(), data.path() / "com.qiro.app" / "video-proxies");
  EXPECT_TRUE(proxy_path.ends_with("-standard-60p.mp4"));
  EXPECT_EQ(fs::path(nlohmann::json::parse(hap->body()).get<std::string>()).parent_path(),
            data.path() / "com.qiro.app" / "native-optimized");

  // Of the two heights asked for only 60 was ever made; 720 is left out of the list instead of
  // being reported as an error.
  auto found = call("get_existing_video_proxies", {{"sourcePath", source}, {"maxHeights", {720, 60}}});
  EXPECT_EQ(found->body(), nlohmann::json::array({{{"maxHeight", 60}, {"path", proxy_path}}}).dump());
  EXPECT_EQ(call("delete_video_proxy_file", {{"proxyPath", proxy_path}})->body(), "null");
  EXPECT_FALSE(fs::exists(proxy_path));
}

// The user's cancel stops the ffmpeg of a running proxy encode or HAP
// conversion: it answers its cancel text at once, its process is gone and no
// file is left; the same encode can be asked for again afterwards.
TEST_F(MediaCommands, CancelStopsTheEncodeItsArgumentsName) {
  const fs::path pids = data.path() / "pids";
  fs::create_directories(pids);
  // Says it started (its pid), then runs far longer than the test may take.
  resources.script("bin/ffmpeg", "echo $$ > '" + pids.string() + "'/$$\nexec sleep 300");
  const std::string source = media_test::media_fixtures().h264.string();
  // The script writes its process id as a file name and then uses exec, so sleep keeps that id and
  // the test can look for the very process that has to end.
  const auto running = [&] { return std::distance(fs::directory_iterator(pids), {}); };
  struct Case {
    const char* start;
    nlohmann::json args;
    const char* cancel;
    nlohmann::json cancel_args;
    const char* cache;
    std::string text;
  };
  const Case cases[] = {
      {"create_video_proxy", {{"sourcePath", source}, {"maxHeight", 60}, {"proxyKind", "editorStandard"}},
       "cancel_video_proxy", {{"sourcePath", source}, {"maxHeight", 60}, {"proxyKind", "editorStandard"}},
       "video-proxies", "video proxy was cancelled"},
      {"optimize_video_to_hap", {{"sourcePath", source}, {"targetKind", "hap"}},
       "cancel_hap_conversion", {{"sourcePath", source}, {"targetKind", "hap"}}, "native-optimized",
       "hap conversion was cancelled"},
  };
  for (const auto& c : cases) {
    // Files from the case before would otherwise be counted as runs of this one.
    for (const auto& entry : fs::directory_iterator(pids)) fs::remove(entry.path());
    auto encode = host.invoke(c.start, c.args);
    for (int i = 0; i < 2000 && running() < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(running(), 1) << c.start;
    const pid_t pid = std::stoi(fs::directory_iterator(pids)->path().filename().string());
    // Another kind of the same source is not touched; this one is.
    nlohmann::json other = c.cancel_args;
    // Only the kind is changed; source and height stay equal. A cancel that ignored the kind would
    // stop the encode here.
    if (other.contains("proxyKind")) other["proxyKind"] = "standard";
    else other["targetKind"] = "hap-alpha";
    EXPECT_EQ(call(c.cancel, other)->body(), "null");
    // No answer within 300 ms means the encode is still going after the cancel for the other kind.
    EXPECT_FALSE(encode->wait(300ms)) << c.start << " went on";
    EXPECT_EQ(call(c.cancel, c.cancel_args)->body(), "null");
    ASSERT_TRUE(encode->wait(30s)) << c.start;
    EXPECT_EQ(encode->error(), c.text);
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
    // but was not waited for still exists, so this also requires that it was reaped.
    EXPECT_NE(::kill(pid, 0), 0) << c.start << " left its ffmpeg running";
    EXPECT_TRUE(fs::is_empty(data.path() / "com.qiro.app" / c.cache)) << c.start;
    // Nothing runs now: a cancel does nothing, and the source can be asked for again.
    EXPECT_EQ(call(c.cancel, c.cancel_args)->body(), "null");
    auto again = host.invoke(c.start, c.args);
    // The file of the first run is still there, so a count of 2 means that the second run has
    // started.
    for (int i = 0; i < 2000 && running() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(running(), 2) << c.start << " was not run again";
    // Without this the second run would sleep on for 300 seconds.
    EXPECT_EQ(call(c.cancel, c.cancel_args)->body(), "null");
    ASSERT_TRUE(again->wait(30s));
    EXPECT_EQ(again->error(), c.text);
  }
}

TEST_F(MediaCommands, DeletingAProxyBeforeTheCacheFolderExistsIsNothingToDo) {
  const fs::path cache = data.path() / "com.qiro.app" / "video-proxies";
  // The test rests on the folder being absent, so this is asserted before any command runs.
  ASSERT_FALSE(fs::exists(cache));
  // Both the file and its folder are missing, and the answer is the same null as after a real
  // deletion.
  EXPECT_EQ(call("delete_video_proxy_file", {{"proxyPath", (cache / "gone-standard-720p.mp4").string()}})->body(),
            "null");
  // A file that does exist still cannot lie inside a folder that does not.
  std::ofstream(data.path() / "keep.mp4") << "x";
  EXPECT_FALSE(call("delete_video_proxy_file", {{"proxyPath", (data.path() / "keep.mp4").string()}})->ok());
  EXPECT_TRUE(fs::exists(data.path() / "keep.mp4"));
  EXPECT_FALSE(fs::exists(cache));
}

TEST_F(MediaCommands, ProxyCommandsRefusePathsOutsideTheCache) {
  // With the cache folder in place the refusal must come from comparing the paths, not from a
  // missing folder.
  fs::create_directories(data.path() / "com.qiro.app" / "video-proxies");
  std::ofstream(data.path() / "keep.mp4") << "x";
  EXPECT_EQ(call("delete_video_proxy_file", {{"proxyPath", (data.path() / "keep.mp4").string()}})->error(),
            "proxy path is outside the proxy cache");
  EXPECT_TRUE(fs::exists(data.path() / "keep.mp4"));
  // A null proxyKind is accepted like an omitted one, so the source check is what answers.
  EXPECT_EQ(call("create_video_proxy", {{"sourcePath", "/no/such.mp4"}, {"maxHeight", 60}, {"proxyKind", nullptr}})
                ->error(),
            "source video does not exist");
  // Without a local data folder: the source is still checked first.
  host.set_app_local_data_dir(qiro::make_error("no local data folder"));
  const std::string real = media_test::media_fixtures().h264.string();
  for (const char* command : {"create_video_proxy", "optimize_video_to_hap"}) {
    // One set of arguments serves both commands: it carries maxHeight for the proxy and targetKind
    // for the HAP conversion.
    auto with = [&](const std::string& source) {
      nlohmann::json args = {{"sourcePath", source}, {"maxHeight", 60}, {"targetKind", "hap"}};
      return call(command, args)->error();
    };
    EXPECT_EQ(with("/no/such.mp4"), "source video does not exist") << command;
    EXPECT_EQ(with(real), "no local data folder") << command;
  }
}

TEST_F(MediaCommands, HostileSourcesAreRefusedAndEmptyEncodesFail) {
  const fs::path fifo = data.path() / "stuck.mp4";
  // Opening a FIFO for reading blocks until something writes to it. A command that opened it
  // without checking would hang until call() gives up.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string real = media_test::media_fixtures().h264.string();
  // The length 3 is given because a C string would end at the NUL. System calls do stop there and
  // would open the real file, so the name has to be refused before it reaches one.
  const std::string cut = real + std::string("\0.x", 3);  // names the real file up to its NUL
  // A header and no frame: ffmpeg succeeds and writes a file without streams.
  const fs::path header_only = data.path() / "header-only.y4m";
  std::ofstream(header_only) << "YUV4MPEG2 W160 H120 F30:1 Ip A1:1 C420jpeg\n";
  const std::string not_regular = "source is not a regular file: ";
  const std::string nul = "file name contained an unexpected NUL byte";
  struct Case {
    const char* command;
    nlohmann::json args;
    std::string error;
  };
  // Carries the arguments of every command that takes a source, so each case can use the same
  // builder.
  const auto source = [](const std::string& path) {
    return nlohmann::json{{"sourcePath", path}, {"maxHeight", 60}, {"targetKind", "hap"}, {"maxHeights", {60}}};
  };
  const Case cases[] = {
      {"get_media_metadata", source(fifo), not_regular + fifo.string()},
      {"detect_media_alpha_frame", source(fifo), not_regular + fifo.string()},
      {"create_video_proxy", source(fifo), not_regular + fifo.string()},
      {"optimize_video_to_hap", source(fifo), not_regular + fifo.string()},
      {"get_media_metadata", source(data.path()), not_regular + data.path().string()},
      {"get_media_metadata", source(cut), nul},
      {"detect_media_alpha_frame", source(cut), nul},
      {"create_video_proxy", source(cut), nul},
      {"optimize_video_to_hap", source(cut), nul},
      {"get_existing_video_proxies", source(cut), nul},
      {"delete_video_proxy_file", {{"proxyPath", cut}}, nul},
      {"create_video_proxy", source(header_only), std::string(qiro::kNoVideoEncodedText)},
      {"optimize_video_to_hap", source(header_only), std::string(qiro::kNoVideoEncodedText)},
      // Asked again: nothing was cached.
      {"create_video_proxy", source(header_only), std::string(qiro::kNoVideoEncodedText)},
      {"optimize_video_to_hap", source(header_only), std::string(qiro::kNoVideoEncodedText)},
  };
  // Only video-proxies is made here. The HAP cases have to create native-optimized themselves, or
  // is_empty() below would throw.
  fs::create_directories(data.path() / "com.qiro.app" / "video-proxies");
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    // A hang shows up here with the command and its arguments, before the error is read.
    ASSERT_TRUE(answer->answered()) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer->error(), c.error) << c.command << " " << c.args.dump();
  }
  for (const char* cache : {"video-proxies", "native-optimized"}) {
    EXPECT_TRUE(fs::is_empty(data.path() / "com.qiro.app" / cache)) << cache << " keeps no empty encode";
  }
}

TEST_F(MediaCommands, PresetMediaLinkedOutOfTheResourcesStaysOutOfTheAssetScope) {
  TempFolder elsewhere;
  std::ofstream(elsewhere.path() / "passwd.png") << "x";
  fs::create_directory_symlink(elsewhere.path(), resources.path() / "preset-media");
  auto answer = call("list_preset_media");
  // The link does not make the listing fail; what matters is which folders were allowed.
  EXPECT_TRUE(answer->ok()) << answer->error();
  // The scope resolves the folders it is given, as a link is followed there.
  for (const auto& dir : host.allowed_asset_dirs()) {
    // Both sides are resolved, since the unresolved path of the link looks as if it lay inside the
    // resources. weakly_canonical also accepts a folder that does not exist.
    EXPECT_FALSE(qiro::is_path_inside(fs::canonical(elsewhere.path()), fs::weakly_canonical(dir))) << dir;
  }
}

TEST_F(MediaCommands, CacheFoldersAreClearedAndOpened) {
  const fs::path local = data.path() / "com.qiro.app";
  EXPECT_EQ(call("clear_cache_folder", {{"cacheKind", "output-bakes"}})->body(), "null");
  EXPECT_FALSE(fs::exists(local));  // clearing creates nothing
  {
    // Each recorder has its own block, so the second does not see the call recorded by the first.
    OpenerRecorder opener;
    EXPECT_EQ(call("open_cache_folder", {{"cacheKind", "native-optimized"}})->body(), "null");
    EXPECT_EQ(opener.wait_for_calls(1), std::vector<OpenerRecorder::Call>{{(local / "native-optimized").string()}});
  }
  {
    OpenerRecorder opener;
    EXPECT_EQ(call("open_video_proxy_folder")->body(), "null");
    EXPECT_EQ(opener.wait_for_calls(1), std::vector<OpenerRecorder::Call>{{(local / "video-proxies").string()}});
  }

  // Nothing in the test creates video-proxies, and an ofstream makes no folders: opening the
  // folder above has already created it.
  std::ofstream(local / "video-proxies" / "a.webm") << "x";
  fs::create_directories(local / "native-optimized" / "sub");
  EXPECT_EQ(call("clear_video_proxies")->body(), "null");
  EXPECT_EQ(call("clear_cache_folder", {{"cacheKind", "native-optimized"}})->body(), "null");
  // The folders themselves must remain, as is_empty() throws for a missing path.
  EXPECT_TRUE(fs::is_empty(local / "video-proxies"));
  EXPECT_TRUE(fs::is_empty(local / "native-optimized"));

  for (const char* command : {"clear_cache_folder", "open_cache_folder"}) {
    EXPECT_EQ(call(command, {{"cacheKind", "thumbnails"}})->error(), "unknown cache kind: thumbnails");
  }
}

TEST_F(MediaCommands, PresetMediaAreListedAndAllowedForTheAssetProtocol) {
  const fs::path root = resources.path() / "preset-media";
  fs::create_directories(root / "Intro");
  // The upper-case extension must still count as media, while notes.txt must not appear in the
  // list.
  std::ofstream(root / "Intro" / "Loop.MP4") << "x";
  std::ofstream(root / "notes.txt") << "x";
  // Refusing the folder must not keep the list from being answered.
  host.fail_allow_asset_directory("scope is closed");
  auto answer = call("list_preset_media");
  EXPECT_EQ(answer->body(), R"([{"path":")" + (root / "Intro" / "Loop.MP4").string() + R"(","folder":"Intro"}])");
  // With the refusal lifted, a second listing has to allow the folder again, so the first failure
  // is not remembered.
  host.fail_allow_asset_directory(std::nullopt);
  call("list_preset_media");
  const auto allowed = host.allowed_asset_dirs();
  // The preset root itself must be among the allowed folders, not just the subfolder that holds
  // the clip.
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), root), allowed.end());
}

}  // namespace
