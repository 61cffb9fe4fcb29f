#pragma once
// The output bake's managed state: the running streaming encoders and frame
// encodes, keyed by the display text of their bake folder's canonical path,
// each table behind its own lock.
#include <map>
#include <memory>
#include <string>

#include "platform/system/poisoned_lock.h"

namespace qiro {

class OutputBakeEncoder;
class OutputBakeFrameEncode;

struct OutputBakeProcesses {
  PoisonedLock<std::map<std::string, std::shared_ptr<OutputBakeEncoder>>> encoders;
  PoisonedLock<std::map<std::string, std::shared_ptr<OutputBakeFrameEncode>>> frame_encodes;
};

}  // namespace qiro
