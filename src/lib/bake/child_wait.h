#pragma once
#include "lib/bake/output_bake_encoder.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro::bake {

// Waits for a bake's ffmpeg by asking every 100 ms whether it has exited, so
// the child's lock is free between the questions for a cancel to kill it.
// Failures: the poisoned-lock text, "failed to wait for ffmpeg: {}".
Result<process::ExitStatus> wait_for_child_exit(PoisonedLock<process::Child>& child);

}  // namespace qiro::bake
