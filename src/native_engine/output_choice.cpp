/*
 * Picks a window's output in one walk that remembers the first enabled one as its fallback; the
 * returned pointer points into the caller's vector.
 */
#include "native_engine/output_choice.h"

#include "lib/windows/displays.h"

namespace qiro {

const NativeOutput* choose_window_output(const std::vector<NativeOutput>& outputs, const std::string& window_label) {
  const NativeOutput* first_enabled = nullptr;
  for (const NativeOutput& output : outputs) {
    if (!output.enabled) continue;
    if (!first_enabled) first_enabled = &output;
    if (output.displayId && windows::format_projection_label(*output.displayId) == window_label) return &output;
  }
  return first_enabled;
}

}  // namespace qiro
