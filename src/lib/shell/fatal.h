#pragma once
// A failure start-up cannot go on from: one report on standard error, then the
// process ends with status 101 without any clean-up.
#include <string_view>

namespace qiro::shell {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] void fatal(std::string_view report);

}  // namespace qiro::shell
