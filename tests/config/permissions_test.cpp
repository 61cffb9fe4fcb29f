/*
 * Checks which plugin commands each window label may call. is_plugin_command_granted decides on a
 * label and a command together, and main_window_plugin_grants lists what "main" may use. One test
 * pins single commands, one runs the full list against other labels, and one checks the list's
 * order and its agreement with the decision.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "config/permissions.h"

namespace {

using qiro::config::is_plugin_command_granted;

TEST(Permissions, MainWindowCallsOnlyItsGrantedPluginCommands) {
  struct Case {
    const char* command;
    bool granted;
  };
  // The refused entries include near misses of granted ones: a trailing space, another letter
  // case, a missing or longer prefix. Matching has to be exact.
  const Case cases[] = {
      {"plugin:window|minimize", true},
      {"plugin:window|close", true},
      {"plugin:window|destroy", true},
      {"plugin:window|start_dragging", true},
      {"plugin:window|toggle_maximize", true},
      {"plugin:window|inner_size", true},
      {"plugin:dialog|open", true},
      {"plugin:dialog|save", true},
      {"plugin:dialog|message", true},
      {"plugin:event|listen", true},
      {"plugin:app|version", false},  // not offered by the webview layer
      {"plugin:window|title", false},
      {"plugin:window|set_size", false},
      {"plugin:window|maximize", false},
      {"plugin:window|set_fullscreen", false},
      {"plugin:dialog|ask", false},  // ask and confirm travel as "message"
      {"plugin:log|log", false},     // nothing grants the log plugin
      {"plugin:window|minimize ", false},
      {"plugin:Window|minimize", false},
      {"plugin:window|Minimize", false},
      {"window|minimize", false},
      {"plugin:core:window|minimize", false},
      {"minimize", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_plugin_command_granted("main", c.command), c.granted) << c.command;
  }
}

TEST(Permissions, NoOtherWindowIsGrantedAnything) {
  // Labels are matched exactly too: case, a trailing space or an added digit makes another window.
  for (const char* label : {"projection-output-0-0-1920x1080", "Main", "main ", "", "main2"}) {
    for (std::string_view command : qiro::config::main_window_plugin_grants()) {
      EXPECT_FALSE(is_plugin_command_granted(label, command)) << label << " " << command;
    }
  }
}

TEST(Permissions, TheGrantTableIsSortedAndDistinct) {
  auto grants = qiro::config::main_window_plugin_grants();
  // Adding or removing a grant has to change this number as well.
  EXPECT_EQ(grants.size(), 20u);
  // Looks for a neighbour pair whose left side is greater than or equal to the right. Finding none
  // means strictly ascending order, which rules out duplicates as well.
  EXPECT_TRUE(std::adjacent_find(grants.begin(), grants.end(), std::greater_equal<>()) == grants.end());
  for (std::string_view command : grants) {
    EXPECT_TRUE(command.starts_with("plugin:")) << command;
    EXPECT_TRUE(is_plugin_command_granted("main", command)) << command;
  }
}

}  // namespace
