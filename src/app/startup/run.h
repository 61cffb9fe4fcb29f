#pragma once
#include <span>

namespace qiro::shell {

// The whole start-up of the program, then its event loop; ends the process
// when the loop ends. The one switch is "--automation".
[[noreturn]] void run(std::span<char* const> arguments);

}  // namespace qiro::shell
