/*
 * Covers two steps that belong together: is_path_inside compares paths as text, component by
 * component, and canonical_path first resolves links on disk. The text comparison alone cannot see
 * a link that leads out of a folder, so the fixture builds one.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/system/path_containment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(PathContainment, ComparesWholeComponents) {
  struct Case {
    const char* child;
    const char* root;
    bool inside;
  };
  // "/home/alice2" starts with the letters of "/home/al" but is a different component, so it is
  // outside. "/home/alice/../bob/x" comes down to "/home/bob/x", also outside. A relative path on
  // one side is never inside.
  const Case cases[] = {
      {"/home/alice", "/home/alice", true},
      {"/home/alice/", "/home/alice", true},
      {"/home/alice/video.mp4", "/home/alice/", true},
      {"/home/alice/a/b/c.png", "/home/alice", true},
      {"/home/alice2", "/home/al", false},
      {"/home/alice2/x", "/home/alice", false},
      {"/home/al", "/home/alice2", false},
      {"/home", "/home/alice", false},
      {"/home/alice/../bob/x", "/home/alice", false},
      {"/home/alice/./x", "/home/alice", true},
      {"/anything", "/", true},
      {"relative/file", "/home/alice", false},
      {"/home/alice/x", "relative", false},
      {"/home/\xea\xb9\x80/x", "/home/\xea\xb9\x80", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qiro::is_path_inside(c.child, c.root), c.inside) << c.child << " in " << c.root;
  }
}

// The temporary folder is declared before root_ because members are initialized in that order and
// root_ copies its path.
class CanonicalPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "cache");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "x";
    fs::create_symlink(root_ / "outside", root_ / "cache" / "link");
  }
  qiro::test_support::TempFolder temp_;
  const fs::path root_ = temp_.path();
};

TEST_F(CanonicalPathTest, LinksOutOfTheRootAreSeenThrough) {
  auto resolved = qiro::canonical_path(root_ / "cache" / "link" / "secret.txt");
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  // The root is resolved as well, so that a link in the temporary folder's own path does not
  // decide the result.
  EXPECT_FALSE(qiro::is_path_inside(*resolved, *qiro::canonical_path(root_ / "cache")));
}

TEST_F(CanonicalPathTest, MissingPathAnswersTheSystemText) {
  auto resolved = qiro::canonical_path(root_ / "cache" / "missing");
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "No such file or directory (os error 2)");
}

TEST_F(CanonicalPathTest, WeaklyCanonicalKeepsAMissingTail) {
  // The link leads to "outside", whose parent is the root, so the result is new.mp4 in the root.
  // Dropping "link/.." as text would give cache/new.mp4 instead.
  auto resolved = qiro::weakly_canonical_path(root_ / "cache" / "link" / ".." / "new.mp4");
  ASSERT_TRUE(resolved.ok());
  // ".." applies after the link is followed, as the system would do.
  EXPECT_EQ(*resolved, *qiro::canonical_path(root_) / "new.mp4");
}

}  // namespace
