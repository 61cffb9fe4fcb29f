/*
 * Exercises the file commands directly on real files in a fresh folder per test: existence checks,
 * saving and loading projects, and reading images. Failures are compared with their exact error
 * texts, and after a failed save the old content must still be there. Conditions that would affect
 * the whole test process, such as a file size limit or dropped root rights, are set in a forked
 * child that reports through its exit status. The leftover test relies on file locks to tell a
 * running save from a dead one.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "system_commands/file_commands.h"
#include "system_commands/system_commands.h"
#include "tests/support/permission_checks.h"
#include "tests/support/temp_folder.h"

namespace qiro::system_commands {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

TEST(MediaPathExists, OnlyExistingFilesThroughLinks) {
  TempFolder dir;
  write_file(dir / "clip.mp4", "data");
  write_file(dir / "empty.png", "");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "clip.mp4", dir / "link.mp4");
  fs::create_symlink(dir / "gone.mp4", dir / "dangling.mp4");
  fs::create_symlink(dir / "folder", dir / "folder-link");
  // Links are followed, so each answers for its target. The path clip.mp4/inside treats a file as
  // a folder; that and the empty path must answer false and not an error, as the loop dereferences
  // every result.
  const std::pair<std::string, bool> cases[] = {
      {(dir / "clip.mp4").string(), true},      {(dir / "empty.png").string(), true},
      {(dir / "folder").string(), false},       {(dir / "missing.mp4").string(), false},
      {(dir / "link.mp4").string(), true},      {(dir / "dangling.mp4").string(), false},
      {(dir / "folder-link").string(), false},  {(dir / "clip.mp4/inside").string(), false},
      {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(*media_path_exists(path), expected) << path;
}

TEST(ProjectFile, SaveCreatesFoldersAndLoadGivesTheTextBack) {
  TempFolder dir;
  const std::string path = (dir / "a/b/c/show.qiro").string();
  const std::string bom_text = "\xEF\xBB\xBF{\"schemaVersion\":1,\"name\":\"\xEC\x87\xBC\"}";
  // With this umask a file created as 0666 gets 0640, the mode expected below. The umask belongs
  // to the whole process, so the previous one is put back right after the save.
  const mode_t previous_umask = ::umask(027);
  ASSERT_TRUE(save_project_file(path, bom_text).ok());
  ::umask(previous_umask);
  EXPECT_EQ(read_file(path), bom_text) << "written unchanged, nothing added";
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640)) << "the mode of any new file";
  auto loaded = load_project_file(path);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, bom_text) << "the byte-order mark stays part of the text";

  // Shorter than the first text on purpose: overwriting in place without cutting the file would
  // leave the old tail behind.
  ASSERT_TRUE(save_project_file(path, "short").ok());
  EXPECT_EQ(*load_project_file(path), "short") << "replaces all of the previous content";
  for (const auto& entry : fs::directory_iterator(dir / "a/b/c")) {
    EXPECT_EQ(entry.path().filename(), "show.qiro") << "no temporary file is left behind";
  }
}

TEST(ProjectFile, SaveKeepsTheModeOfAnExistingFileAndLinksStayLinks) {
  TempFolder dir;
  write_file(dir / "real.qiro", "old");
  fs::permissions(dir / "real.qiro", fs::perms(0640));
  fs::create_symlink(dir / "real.qiro", dir / "link.qiro");
  // The save goes through the link. Renaming a new file onto the link's own path would replace the
  // link and leave real.qiro old, which the next two checks would catch.
  ASSERT_TRUE(save_project_file((dir / "link.qiro").string(), "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "link.qiro"));
  EXPECT_EQ(read_file(dir / "real.qiro"), "new");
  // A new file under the common umask 022 would get 0644, so 0640 shows that the mode was carried
  // over.
  EXPECT_EQ(fs::status(dir / "real.qiro").permissions() & fs::perms::all, fs::perms(0640));
}

TEST(ProjectFile, FailedSavesAnswerTheSystemTextAndKeepTheOldFile) {
  TempFolder dir;
  write_file(dir / "show.qiro", "precious");
  fs::create_directory(dir / "folder.qiro");
  write_file(dir / "plain", "x");

  EXPECT_EQ(save_project_file((dir / "folder.qiro").string(), "x").error(), "Is a directory (os error 21)");
  // Here "plain" is a file, so the missing folder "sub" cannot be created beneath it.
  EXPECT_EQ(save_project_file((dir / "plain/sub/show.qiro").string(), "x").error(), "Not a directory (os error 20)");

  // Takes write permission from the folder, not from show.qiro: no new file can be created beside
  // it, although the file itself stays writable.
  fs::permissions(dir.path(), fs::perms(0555));
  {
    test_support::ScopedPermissionChecks as_the_bits_say;
    EXPECT_EQ(save_project_file((dir / "show.qiro").string(), "replacement").error(),
              "Permission denied (os error 13)");
  }
  // Gives the owner full rights again, so the folder can be emptied when the test ends.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(read_file(dir / "show.qiro"), "precious");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  // The three are show.qiro, folder.qiro and plain, all made at the top of the test.
  EXPECT_EQ(entries, 3u) << "no temporary file is left behind";
}

TEST(ProjectFile, FailedWriteLeavesTheOldContent) {
  // A file system that runs out of room mid-write: RLIMIT_FSIZE makes write()
  // fail with EFBIG once the new file would grow past the limit.
  TempFolder dir;
  const std::string path = (dir / "show.qiro").string();
  write_file(path, "precious");
  // The size limit and the ignored signal would hold for the rest of the test program, so they are
  // set in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Growing a file past the limit also raises SIGXFSZ, which ends the process by default. Once
    // it is ignored, write() returns the error instead.
    signal(SIGXFSZ, SIG_IGN);
    // Sets both the soft and the hard limit to 4 bytes; the text saved below has 26.
    struct rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto saved = save_project_file(path, "far longer than four bytes");
    // _exit ends the child on the spot, so it neither runs the rest of the test nor removes the
    // folder that the parent still reads.
    _exit(!saved.ok() && saved.error() == "File too large (os error 27)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(path), "precious");
}

// Runs `check` in a child that may not write what root may (root passes
// every permission check), and answers whether it held.
bool holds_for_an_unprivileged_user(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The order matters: groups and group id go first, because after setuid the process no longer
    // has the right to change them. A failed drop exits with 2, which the parent counts as not
    // held.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  // True needs a normal exit with 0. A child killed by a signal, a false check and a failed drop
  // all answer false.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileCommands, HostilePathsAndTargetsAreRefusedWithClearTexts) {
  TempFolder dir;
  fs::permissions(dir.path(), fs::perms::all);  // the unprivileged child saves here
  write_file(dir / "a.txt", "text");
  write_file(dir / "read-only.qiro", "precious");
  ::chown((dir / "read-only.qiro").c_str(), 65534, 65534);
  // The folder is open to everyone, so a rename over this file would be allowed even at mode 0444.
  // The refusal checked below must therefore come from the file's own mode.
  fs::permissions(dir / "read-only.qiro", fs::perms(0444));
  // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
  // test.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const std::string nul_text = "file name contained an unexpected NUL byte";
  const std::string in = dir.path().string() + "/";

  struct Case {
    const char* name;
    std::function<std::string()> call;  // the error text, "" on success
    std::string expected;
  };
  // Turns results of different types into one text. Every case expects a non-empty text, so a call
  // that succeeds fails its case.
  const auto error_of = [](const auto& result) { return result.ok() ? std::string() : result.error(); };
  // The explicit lengths keep the NUL inside the string. Cut there, the load and image paths would
  // name a.txt, which exists, and would wrongly succeed.
  const Case cases[] = {
      {"save cut at a NUL", [&] { return error_of(save_project_file(in + std::string("n\0ul.qiro", 9), "x")); },
       nul_text},
      {"load cut at a NUL", [&] { return error_of(load_project_file(in + std::string("a.txt\0.x", 9))); }, nul_text},
      {"image cut at a NUL", [&] { return error_of(read_image_file(in + std::string("a.txt\0.x", 9))); }, nul_text},
      {"a FIFO is not read", [&] { return error_of(read_image_file(in + "pipe.png")); },
       "not a regular file: " + in + "pipe.png"},
      {"a project named like a FIFO", [&] { return error_of(load_project_file(in + "pipe.png")); },
       "not a regular file: " + in + "pipe.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  EXPECT_FALSE(fs::exists(dir / "n")) << "nothing is written under the cut name";
  EXPECT_FALSE(*media_path_exists(in + std::string("a.txt\0.x", 9))) << "a cut path names no file";

  EXPECT_TRUE(holds_for_an_unprivileged_user([&] {
    auto saved = save_project_file(in + "read-only.qiro", "replacement");
    return !saved.ok() && saved.error() == "Permission denied (os error 13)";
  })) << "a file its owner may not write is not replaced";
  EXPECT_EQ(read_file(dir / "read-only.qiro"), "precious");
}

TEST(ProjectFile, ASaveRemovesWhatKilledSavesOfTheSameFileLeft) {
  TempFolder dir;
  // The first two fit the name of a dead save: this file's name, then twelve hex digits. The next
  // two each miss on one point, the first by letters that are not hex digits, the second by
  // belonging to other.qiro.
  write_file(dir / ".show.qiro.tmp-0123456789ab", "half a project");
  write_file(dir / ".show.qiro.tmp-fedcba987654", "another half");
  write_file(dir / ".show.qiro.tmp-notrandomxyz", "not ours");
  write_file(dir / ".other.qiro.tmp-0123456789ab", "another file's save");
  write_file(dir / "target.txt", "kept");
  // The name fits but it is a link, so it has to stay, and so does its target.
  fs::create_symlink(dir / "target.txt", dir / ".show.qiro.tmp-aaaaaaaaaaaa");
  // A save in progress elsewhere holds the lock of its temporary file.
  write_file(dir / ".show.qiro.tmp-bbbbbbbbbbbb", "being written");
  const int live = ::open((dir / ".show.qiro.tmp-bbbbbbbbbbbb").c_str(), O_RDONLY | O_CLOEXEC);
  // flock ties the lock to this open file description, so the save meets it as it would another
  // process's lock, although both run in one process. It is held until after the save.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  ASSERT_TRUE(save_project_file((dir / "show.qiro").string(), "whole").ok());
  ::close(live);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  // Of the files seeded above, just the two unlocked ones with hex suffixes are gone.
  EXPECT_EQ(left, (std::set<std::string>{"show.qiro", ".show.qiro.tmp-notrandomxyz", ".other.qiro.tmp-0123456789ab",
                                         "target.txt", ".show.qiro.tmp-aaaaaaaaaaaa", ".show.qiro.tmp-bbbbbbbbbbbb"}));
  EXPECT_EQ(read_file(dir / "target.txt"), "kept");
}

TEST(ProjectFile, LoadRefusesInvalidUtf8AndMissingFiles) {
  TempFolder dir;
  // The flag tells whether the bytes are valid UTF-8. An empty file is valid and loads as an empty
  // text.
  const std::pair<std::string, bool> contents[] = {
      {"plain", true},          {"", true},
      {"\xFF", false},          {"ok\xC3", false},           // cut-off sequence
      {"\xC0\xAF", false},      {"\xED\xA0\x80", false},     // overlong, surrogate
      {"\xF4\x90\x80\x80", false},                           // above U+10FFFF
      {"\xF0\x9F\x98\x80", true},
  };
  for (const auto& [bytes, valid] : contents) {
    write_file(dir / "p.qiro", bytes);
    auto loaded = load_project_file((dir / "p.qiro").string());
    if (valid) {
      EXPECT_TRUE(loaded.ok());
    } else {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error(), "stream did not contain valid UTF-8");
    }
  }
  EXPECT_EQ(load_project_file((dir / "missing.qiro").string()).error(), "No such file or directory (os error 2)");
  // A folder gets the system's own text, unlike the FIFO above, which is named as not a regular
  // file.
  EXPECT_EQ(load_project_file(dir.path().string()).error(), "Is a directory (os error 21)");
}

TEST(ReadImageFile, AnswersEveryByte) {
  TempFolder dir;
  write_file(dir / "empty.png", "");
  write_file(dir / "three.bin", std::string("\x00\xFF\x0A", 3));
  EXPECT_TRUE(read_image_file((dir / "empty.png").string())->empty());
  EXPECT_EQ(*read_image_file((dir / "three.bin").string()), (std::vector<uint8_t>{0, 255, 10}));
  EXPECT_EQ(read_image_file((dir / "none.png").string()).error(), "No such file or directory (os error 2)");
}

TEST(PreviewDiagnosticLog, AcceptsAnyDetails) {
  EXPECT_TRUE(preview_diagnostic_log("frame", std::nullopt).ok());
  // A JSON null that is present differs from no details at all; both are accepted.
  EXPECT_TRUE(preview_diagnostic_log("frame", nlohmann::json(nullptr)).ok());
  EXPECT_TRUE(preview_diagnostic_log("", nlohmann::json{{"fps", 30}, {"list", {1, 2}}}).ok());
}

}  // namespace
}  // namespace qiro::system_commands
