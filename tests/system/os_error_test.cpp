/*
 * Checks that system errors read as the message followed by the code, whether they come as a
 * number, an error_code or the current errno.
 */
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/system/os_error.h"

namespace {

TEST(OsError, MessageThenCode) {
  EXPECT_EQ(qiro::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(qiro::os_error_text(std::error_code(EACCES, std::generic_category())),
            "Permission denied (os error 13)");
}

TEST(OsError, FilesystemErrorsReadTheSame) {
  std::error_code error;
  (void)std::filesystem::file_size("/no/such/qiro/file", error);
  EXPECT_EQ(qiro::os_error_text(error), "No such file or directory (os error 2)");
}

TEST(OsError, CurrentErrno) {
  // Set right before the call, since other library calls may change errno.
  errno = ENOTDIR;
  EXPECT_EQ(qiro::last_os_error_text(), "Not a directory (os error 20)");
}

}  // namespace
