/*
 * Drives plugin commands through a fake host and checks what they leave behind: the answer, the
 * operations recorded on a window, the events emitted, the dialogs opened and the files the page
 * may load. Tests that invoke commands build their own host and add a "main" window first, because
 * a call without a label acts as that window. An answer carries either a JSON text as its body or
 * an error text, and a refused plugin command is recognised by one fixed error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/permissions.h"
#include "platform/webview/fake_host.h"
#include "platform/webview/plugin_commands.h"
#include "tests/support/temp_folder.h"

using namespace qiro::webview;
namespace fs = std::filesystem;

namespace {

// A fake host with the program's own grants, as start-up hands them to the real one.
struct ConfiguredHost : FakeHost {
  // Done in the constructor, so the grants stand before the first invoke. A plain FakeHost starts
  // without any.
  ConfiguredHost() { set_plugin_grants(qiro::config::is_plugin_command_granted); }
};

}  // namespace

TEST(PluginCommands, RefusedCallsGetTheFixedTextWhileOwnCommandsAreAnswered) {
  ConfiguredHost host;
  host.add_window({.label = "main"});
  host.add_window({.label = "projection-output-0-0-1920x1080"});
  // Answers whatever reaches it with success, so a plugin command that slipped through to this
  // handler would show up below as a missing refusal.
  host.set_command_handler([](IpcRequest&& request) {
    request.responder.resolve("true");
    return true;
  });
  const std::string output = "projection-output-0-0-1920x1080";
  // A grant depends on the calling window as well as the command: "minimize" is refused for the
  // output window here, yet succeeds from "main" in a later test.
  for (const auto& [command, label] : std::vector<std::pair<std::string, std::string>>{
           {"plugin:window|set_size", "main"},
           {"plugin:window|title", "main"},  // not offered by this layer
           {"plugin:window|minimize", output},
           {"plugin:dialog|open", output}}) {
    auto answer = host.invoke(command, nlohmann::json::object(), label);
    EXPECT_EQ(answer->error(), kPluginCommandRefused) << command << " from " << label;
  }
  // The error text alone would not prove that nothing ran, so the window's record must be empty
  // too.
  EXPECT_TRUE(host.fake_window(output)->operations().empty());
  // The output window may still call the program's own commands; only the plugin ones are closed
  // to it.
  EXPECT_TRUE(host.invoke("get_displays", nlohmann::json::object(), output)->ok());

  // A host that was handed no grants refuses every plugin command.
  FakeHost ungranted;
  auto main = ungranted.add_window({.label = "main"});
  EXPECT_EQ(ungranted.invoke("plugin:window|minimize")->error(), kPluginCommandRefused);
  EXPECT_TRUE(main->operations().empty());
}

// A grant is worth something only if the layer answers the command: none of
// the granted commands gets the refusal, whatever the outcome of the call.
TEST(PluginCommands, EveryGrantedCommandIsAnsweredByTheLayer) {
  // Each command gets a fresh host, since some of them, such as close and destroy, end the window
  // that the next command would need.
  for (std::string_view command : qiro::config::main_window_plugin_grants()) {
    ConfiguredHost host;
    host.add_window({.label = "main"});
    // One set of arguments serves every command. A command that needs others may fail with an
    // error of its own, which passes as long as it is not the refusal.
    auto answer = host.invoke(std::string(command), {{"event", "x"}, {"target", "main"}});
    ASSERT_TRUE(answer->answered()) << command;
    if (!answer->ok()) {
      EXPECT_NE(answer->error(), kPluginCommandRefused) << command;
    }
  }
}

TEST(PluginCommands, WindowButtonsActOnTheCallingWindow) {
  ConfiguredHost host;
  auto main = host.add_window({.label = "main"});
  for (const char* command : {"plugin:window|minimize", "plugin:window|toggle_maximize",
                              "plugin:window|start_dragging", "plugin:window|close"})
    EXPECT_TRUE(host.invoke(command)->ok()) << command;
  // Comparing the whole list checks the order and also catches an operation recorded twice or one
  // that nobody asked for.
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"minimize", "toggle_maximize", "start_dragging", "close"}));
  EXPECT_TRUE(main->closed());
}

// A page that listens for close requests decides them: the request reaches
// it as an event and the window stays until the page destroys it; once it
// stops listening, a close goes ahead again.
TEST(PluginCommands, APageListeningForCloseRequestsDecidesThem) {
  ConfiguredHost host;
  auto main = host.add_window({.label = "main"});
  bool listener_saw_request = false;
  // Stands for the native side. The flag is only ever raised, so a later event of another kind
  // cannot clear it.
  host.set_window_event_listener([&](const WindowEvent& event, CloseRequestApi*) {
    listener_saw_request |= event.kind == WindowEventKind::CloseRequested;
  });
  ASSERT_TRUE(host.invoke("plugin:event|listen", {{"event", kCloseRequestedEvent}})->ok());
  // The command succeeds although the window stays open: success means the request was delivered,
  // not that the window is gone.
  ASSERT_TRUE(host.invoke("plugin:window|close")->ok());
  EXPECT_FALSE(main->closed());
  // While the page decides, the native listener is not told of the request either.
  EXPECT_FALSE(listener_saw_request);
  ASSERT_EQ(host.emitted().size(), 1u);
  EXPECT_EQ(host.emitted()[0].event, kCloseRequestedEvent);
  EXPECT_EQ(host.emitted()[0].target_label, "main");

  ASSERT_TRUE(host.invoke("plugin:event|unlisten", {{"event", kCloseRequestedEvent}})->ok());
  // Listening for a different event must not give the page its say over closing back, so the close
  // below has to go ahead.
  ASSERT_TRUE(host.invoke("plugin:event|listen", {{"event", "qiro://drag-drop"}})->ok());
  ASSERT_TRUE(host.invoke("plugin:window|close")->ok());
  EXPECT_TRUE(listener_saw_request);
  EXPECT_TRUE(main->closed());

  // The first "main" is closed by now, so a new window takes the label. Its flag is set directly
  // here instead of through a listen call.
  auto kept = host.add_window({.label = "main"});
  kept->set_page_decides_close(true);
  ASSERT_TRUE(host.invoke("plugin:window|destroy")->ok());
  EXPECT_TRUE(kept->closed());
  // Destroy skips the question to the page: no "close" is recorded before it.
  EXPECT_EQ(kept->operations(), (std::vector<std::string>{"destroy"}));
}

TEST(PluginCommands, DialogsAnswerPathsOrNull) {
  ConfiguredHost host;
  host.add_window({.label = "main"});
  // The same two paths answer both open calls below. Without "multiple" the body is the first path
  // as a JSON string; with it, an array of both.
  host.dialogs().set_open_answer(std::vector<std::string>{"/home/a/x.qiro", "/home/a/y.qiro"});
  auto single = host.invoke("plugin:dialog|open",
                            {{"filters", {{{"name", "QIRO Project"}, {"extensions", {"qiro", "json"}}}}}});
  EXPECT_EQ(single->body(), "\"/home/a/x.qiro\"");
  auto multiple = host.invoke("plugin:dialog|open", {{"multiple", true}});
  EXPECT_EQ(multiple->body(), R"(["/home/a/x.qiro","/home/a/y.qiro"])");
  ASSERT_EQ(host.dialogs().open_calls().size(), 2u);
  EXPECT_EQ(host.dialogs().open_calls()[0].filters.at(0).extensions, (std::vector<std::string>{"qiro", "json"}));

  // No save answer was set, which the fake treats as a cancelled dialog. The suggested name must
  // still have reached it.
  auto cancelled = host.invoke("plugin:dialog|save", {{"defaultPath", "Untitled QIRO Project.qiro"}});
  EXPECT_EQ(cancelled->body(), "null");
  EXPECT_EQ(host.dialogs().save_calls().at(0).default_path, "Untitled QIRO Project.qiro");
}

// What the user picked in the open dialog may be loaded by the page wherever
// it lies, file by file; a picked folder, and what a cancelled dialog or a
// save dialog names, are not.
TEST(PluginCommands, FilesChosenInTheOpenDialogJoinTheAssetScope) {
  const qiro::test_support::TempFolder usb;
  fs::create_directories(usb / "shows");
  // The files really exist, so a refusal below cannot be put down to a missing file.
  for (const char* name : {"a.mp4", "b.png", "neighbour.mp4", "shows/inner.mp4", "saved.qiro"}) std::ofstream(usb / name) << "x";
  ConfiguredHost host;
  host.add_window({.label = "main"});
  host.dialogs().set_open_answer(std::vector<std::string>{(usb / "a.mp4").string(), (usb / "b.png").string()});
  EXPECT_TRUE(host.invoke("plugin:dialog|open", {{"multiple", true}})->ok());
  host.dialogs().set_open_answer(std::vector<std::string>{(usb / "shows").string()});
  EXPECT_TRUE(host.invoke("plugin:dialog|open", {{"directory", true}})->ok());
  host.dialogs().set_save_answer((usb / "saved.qiro").string());
  EXPECT_TRUE(host.invoke("plugin:dialog|save")->ok());
  // Checked after all three dialogs, so the first two rows also show that later dialogs do not
  // drop earlier picks. The neighbour row shows that picking a file does not open up its folder.
  for (const auto& [name, served] : std::vector<std::pair<const char*, bool>>{
           {"a.mp4", true}, {"b.png", true}, {"neighbour.mp4", false}, {"shows/inner.mp4", false}, {"saved.qiro", false}})
    EXPECT_EQ(host.asset_scope_allows(usb / name), served) << name;
}

TEST(PluginCommands, DialogNamesThatAreNotUtf8AreRefusedWithText) {
  // Byte 0xE9 is "é" in Latin-1: a name written by a system in another encoding.
  const std::string latin1 = "/home/a/caf\xE9.qiro";
  // An empty optional leaves that dialog without an answer; each case fills only the one its
  // command opens.
  struct Case {
    const char* command;
    nlohmann::json args;
    std::optional<std::vector<std::string>> open_answer;
    std::optional<std::string> save_answer;
  };
  // In the second case one good path comes before the bad one: a single bad name fails the whole
  // call instead of being left out of the list.
  const Case cases[] = {
      {"plugin:dialog|open", nlohmann::json::object(), std::vector<std::string>{latin1}, std::nullopt},
      {"plugin:dialog|open", {{"multiple", true}}, std::vector<std::string>{"/home/a/ok.mp4", latin1}, std::nullopt},
      {"plugin:dialog|save", nlohmann::json::object(), std::nullopt, latin1},
  };
  for (const auto& c : cases) {
    ConfiguredHost host;
    host.add_window({.label = "main"});
    host.dialogs().set_open_answer(c.open_answer);
    host.dialogs().set_save_answer(c.save_answer);
    auto answer = host.invoke(c.command, c.args);
    ASSERT_TRUE(answer->answered()) << c.command;
    EXPECT_FALSE(answer->ok()) << c.command;
    // The error must itself be valid text, so the bad byte becomes U+FFFD. Byte 0xE9 would start a
    // three-byte sequence, but "." cannot continue it, so only that one byte is replaced and
    // ".qiro" survives.
    EXPECT_EQ(answer->error(), "file name is not valid UTF-8: /home/a/caf\uFFFD.qiro") << c.command;
  }
}

// The prefix is compared with its case, so "Plugin:" does not count.
TEST(PluginCommands, OnlyPluginNamesAreTheLayers) {
  EXPECT_TRUE(is_plugin_command("plugin:window|minimize"));
  EXPECT_FALSE(is_plugin_command("get_displays"));
  EXPECT_FALSE(is_plugin_command("Plugin:window|minimize"));
}

TEST(PluginCommands, EmitReachesEveryPage) {
  ConfiguredHost host;
  host.add_window({.label = "main"});
  EXPECT_TRUE(host.invoke("plugin:event|emit", {{"event", "x"}, {"payload", {{"a", 1}}}})->ok());
  ASSERT_EQ(host.emitted().size(), 1u);
  EXPECT_EQ(host.emitted()[0].event, "x");
  EXPECT_EQ(host.emitted()[0].payload["a"], 1);
  // A payload without an event name is an error, not an event with an empty name.
  EXPECT_FALSE(host.invoke("plugin:event|emit", {{"payload", 1}})->ok());
}
