#pragma once
// Runs one piece of work on a thread of its own with an 8 MiB stack and waits
// for it: building the generated application context needs more stack than
// the platform's default for new threads.
#include <cstddef>
#include <functional>

#include "platform/system/result.h"

namespace qiro::shell {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Fails with the system's error text when the thread cannot be created.
Result<void> run_on_context_thread(std::function<void()> work);

}  // namespace qiro::shell
