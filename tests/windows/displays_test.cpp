/*
 * Runs get_displays against a FakeHost and checks the entries it returns for a given monitor list
 * and primary monitor. The host holds the list and the primary separately, so get_displays has to
 * find the primary within the list, and several tests make that match hard on purpose. Results are
 * compared as dumped JSON or field by field.
 */
#include "windows/displays.h"

#include <gtest/gtest.h>

#include "platform/webview/fake_host.h"
#include "tests/windows/monitor_fixture.h"

namespace qiro::windows {
namespace {

using testing::monitor;

TEST(GetDisplays, ListsMonitorsInOrderWithKeysNamesAndScale) {
  webview::FakeHost host;
  // The third monitor has no name, so it is named by its place counted from one: index 2 gives
  // Display 3. Negative coordinates go into the id with their sign.
  host.set_monitors({monitor("HDMI-1", -1920, 0, 1920, 1080, 1.0), monitor("eDP-1", 0, 0, 2880, 1800, 1.25),
                     monitor(std::nullopt, 0, -1200, 1600, 1200, 1.0)});
  host.set_primary_monitor(monitor("eDP-1", 0, 0, 2880, 1800, 1.25));

  auto displays = get_displays(host);
  ASSERT_TRUE(displays.ok()) << displays.error();
  // ordered_json keeps insertion order, so the string comparison below also fixes the order of the
  // keys.
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const auto& d : *displays) json.push_back(to_ordered_json(d));
  EXPECT_EQ(json.dump(),
            R"([{"id":"-1920:0:1920x1080","name":"HDMI-1","width":1920,"height":1080,"x":-1920,"y":0,"scaleFactor":1.0,"isPrimary":false},)"
            R"({"id":"0:0:2880x1800","name":"eDP-1","width":2880,"height":1800,"x":0,"y":0,"scaleFactor":1.25,"isPrimary":true},)"
            R"({"id":"0:-1200:1600x1200","name":"Display 3","width":1600,"height":1200,"x":0,"y":-1200,"scaleFactor":1.0,"isPrimary":false}])");
}

TEST(GetDisplays, PrimaryIsTheSameMonitorNotJustTheSameName) {
  webview::FakeHost host;
  // Two identical monitors that the system names alike.
  host.set_monitors({monitor("DELL U2720Q", 0, 0, 3840, 2160), monitor("DELL U2720Q", 3840, 0, 3840, 2160)});
  // Only x tells the two apart, 0 against 3840; comparing names alone would mark both as primary.
  host.set_primary_monitor(monitor("DELL U2720Q", 0, 0, 3840, 2160));
  auto displays = get_displays(host);
  ASSERT_TRUE(displays.ok());
  ASSERT_EQ(displays->size(), 2u);
  EXPECT_TRUE((*displays)[0].is_primary);
  EXPECT_FALSE((*displays)[1].is_primary);
}

TEST(GetDisplays, PrimaryWithoutNameOrWithoutPrimary) {
  webview::FakeHost host;
  host.set_monitors({monitor(std::nullopt, 0, 0, 1920, 1080), monitor(std::nullopt, 1920, 0, 1920, 1080)});
  // Two missing names compare equal, so again the position has to decide.
  host.set_primary_monitor(monitor(std::nullopt, 0, 0, 1920, 1080));
  auto displays = get_displays(host);
  ASSERT_TRUE(displays.ok());
  EXPECT_EQ((*displays)[0].name, "Display 1");
  EXPECT_EQ((*displays)[1].name, "Display 2");
  EXPECT_TRUE((*displays)[0].is_primary);
  EXPECT_FALSE((*displays)[1].is_primary);

  host.set_primary_monitor(std::nullopt);
  displays = get_displays(host);
  ASSERT_TRUE(displays.ok());
  EXPECT_FALSE((*displays)[0].is_primary);
  EXPECT_FALSE((*displays)[1].is_primary);
}

TEST(GetDisplays, EmptyListAndFailingQuery) {
  webview::FakeHost host;
  auto none = get_displays(host);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // A host without monitors gives a successful empty list, while a failed query passes its error
  // text on unchanged.
  host.fail_monitors("monitor query failed");
  auto failed = get_displays(host);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "monitor query failed");
}

}  // namespace
}  // namespace qiro::windows
