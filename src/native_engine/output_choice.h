#pragma once
// Which output a window renderer draws: the first enabled output on that
// window's display, else the first enabled one.
#include <string>
#include <vector>

#include "records/native_timeline_state.h"

namespace qiro {

// None when no output is enabled.
const NativeOutput* choose_window_output(const std::vector<NativeOutput>& outputs, const std::string& window_label);

}  // namespace qiro
