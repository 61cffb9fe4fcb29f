#pragma once
#include <span>

#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro::bake {

// Writes every byte to a child's pipe. A child that has gone answers the
// system's broken-pipe text: SIGPIPE is held back on this thread during the
// write, whatever the process-wide disposition, so it cannot end the program.
Result<void> write_to_child_pipe(process::PipeWriter& pipe, std::span<const uint8_t> bytes);

}  // namespace qiro::bake
