#pragma once
// The output bake's managed state: the running streaming encoders and frame
// encodes, keyed by the display text of their bake folder's canonical path,
// each table behind its own lock. An empty handle under a key reserves the
// folder for a start that is still launching ffmpeg: it counts as running for
// a second start and as absent for everything else.
#include <map>
#include <memory>
#include <string>

#include "lib/bake/output_bake_encoder.h"
#include "platform/system/poisoned_lock.h"

namespace qiro {

struct OutputBakeProcesses {
  PoisonedLock<std::map<std::string, std::shared_ptr<OutputBakeEncoder>>> encoders;
  PoisonedLock<std::map<std::string, SharedChild>> frame_encodes;
};

}  // namespace qiro
