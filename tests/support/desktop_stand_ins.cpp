// Linked into every test program (see the top CMakeLists.txt): for the whole
// run the desktop's opener is a recorder, so no test opens a folder or a web
// address on the machine it runs on.
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/opener_recorder.h"

namespace qiro::test_support {
namespace {

class DesktopStandIns : public ::testing::Environment {
 public:
  void SetUp() override { opener_.emplace(); }
  void TearDown() override { opener_.reset(); }

 private:
  std::optional<OpenerRecorder> opener_;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new DesktopStandIns);

}  // namespace
}  // namespace qiro::test_support
