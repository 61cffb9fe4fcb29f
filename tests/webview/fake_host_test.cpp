/*
 * Pins down the behaviour of the fake host that stands in for a real window system. Posted work
 * can be held in a queue that the test runs by hand, which makes thread and ordering rules
 * visible. Windows record the operations asked of them and can be told to fail, and IPC requests
 * run through a handler into a captured answer. The error texts and return values are compared
 * exactly, so code tested against the fake can rely on them.
 */
#include "platform/webview/fake_host.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qiro::webview;

TEST(FakeHost, QueuedPostsRunInOrderAndPostsFailAfterTheLoopEnded) {
  FakeHost host;
  host.set_post_mode(FakeHost::PostMode::Queued);
  std::vector<int> order;
  ASSERT_TRUE(host.post([&] {
    order.push_back(1);
    (void)host.post([&] { order.push_back(3); });  // posted while running: runs in the same pass
  }));
  ASSERT_TRUE(host.post([&] { order.push_back(2); }));
  EXPECT_TRUE(order.empty());
  // The count is 3 although two posts were made from outside: the first task posts another while
  // it runs, and that one goes to the end of the queue, after 2.
  EXPECT_EQ(host.run_queued(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  // From here a post is refused with an error and is not queued.
  host.end_loop();
  auto refused = host.post([] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kLoopEndedError);
}

// The worker blocks inside call_on_main until this thread runs the queue. The wait for a non-empty
// queue is needed: running it too early would find nothing to do, and the join would then never
// return.
TEST(FakeHost, CallOnMainFromAnotherThreadWaitsForTheQueue) {
  FakeHost host;
  host.set_post_mode(FakeHost::PostMode::Queued);
  bool ran_on_main = false;
  std::thread worker([&] { ASSERT_TRUE(host.call_on_main([&] { ran_on_main = host.is_main_thread(); })); });
  while (host.queued_count() == 0) std::this_thread::yield();
  host.run_queued();
  worker.join();
  EXPECT_TRUE(ran_on_main);
}

TEST(FakeHost, WindowsRecordOperationsAndInjectedFailures) {
  FakeHost host;
  auto window = host.add_window({.label = "projection-output-0-0-1920x1080", .visible = false});
  // The failure is tied to one operation name, so the calls before and after it still succeed.
  window->fail_operation("set_size", "set size failed");
  EXPECT_TRUE(window->set_position({-1920, 0}));
  auto failed = window->set_size({1920, 1080});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "set size failed");
  EXPECT_TRUE(window->show());
  // The failed set_size is listed as well: the record shows what was asked for, not what took
  // effect.
  EXPECT_EQ(window->operations(), (std::vector<std::string>{"set_position(-1920,0)", "set_size(1920x1080)", "show"}));
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(window->inner_size()->width, 800u);  // the failed resize changed nothing
}

TEST(FakeHost, CloseRequestPassesTheListenerAndCanBePrevented) {
  FakeHost host;
  host.add_window({.label = "main"});
  std::vector<std::string> seen;
  bool prevent = true;
  host.set_window_event_listener([&](const WindowEvent& event, CloseRequestApi* api) {
    if (event.kind != WindowEventKind::CloseRequested) return;
    seen.push_back(event.label);
    if (prevent) api->prevent_close();
  });
  // close() reports success even when the listener prevents it. Whether the window is really gone
  // shows only in find_window.
  ASSERT_TRUE(host.find_window("main")->close());
  EXPECT_NE(host.find_window("main"), nullptr);
  prevent = false;
  ASSERT_TRUE(host.find_window("main")->close());
  EXPECT_EQ(host.find_window("main"), nullptr);
  // fake_window still finds a closed window, so a test can inspect it after the host has dropped
  // it.
  EXPECT_TRUE(host.fake_window("main")->closed());
  EXPECT_EQ(seen, (std::vector<std::string>{"main", "main"}));
}

TEST(FakeHost, BuildRecordsOptionsAndRefusesADuplicateLabel) {
  FakeHost host;
  ASSERT_TRUE(host.build_window({.label = "a", .title = "QIRO Output"}));
  EXPECT_FALSE(host.build_window({.label = "a"}));
  host.fail_build("no display");
  auto failed = host.build_window({.label = "b"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no display");
  // Three attempts were made and all are recorded, including the duplicate "a" and the failed "b".
  // Only the first became a window, as window_labels shows.
  ASSERT_EQ(host.built_windows().size(), 3u);
  EXPECT_EQ(host.built_windows()[0].title, "QIRO Output");
  EXPECT_EQ(host.window_labels(), (std::vector<std::string>{"a"}));
}

TEST(FakeHost, InvokeRoutesToTheHandlerOrAnswersNotFound) {
  FakeHost host;
  host.set_command_handler([](IpcRequest&& request) {
    // Returning false without touching the responder is how a handler says the command is not its
    // own; the host then gives the answer.
    if (request.command != "get_system_ram_bytes") return false;
    request.responder.resolve("1024");
    return true;
  });
  auto found = host.invoke("get_system_ram_bytes");
  ASSERT_TRUE(found->answered());
  EXPECT_TRUE(found->ok());
  EXPECT_EQ(found->body(), "1024");

  // Names are matched exactly: the capital letter and the trailing space make this another
  // command, and both survive in the message. The body is the same text as a JSON string, quotes
  // included.
  auto missing = host.invoke("Get_system_ram_bytes ");
  EXPECT_FALSE(missing->ok());
  EXPECT_EQ(missing->error(), "Command Get_system_ram_bytes  not found");
  EXPECT_EQ(missing->body(), "\"Command Get_system_ram_bytes  not found\"");
}

// Two threads race to resolve and to reject. Either may win, so the test checks only that one
// answer arrived, and reads the count after both joins.
TEST(FakeHost, ResponderAnswersOnceFromAnyThread) {
  auto answer = std::make_shared<CapturedAnswer>();
  auto request = FakeHost::make_request("x", nlohmann::json::object(), "main", answer);
  std::thread a([&] { request.responder.resolve("1"); });
  std::thread b([&] { request.responder.reject("no"); });
  a.join();
  b.join();
  EXPECT_EQ(answer->times_answered(), 1);
}
