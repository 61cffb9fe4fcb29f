#pragma once
// The preview diagnostics log of an earlier run. Nothing writes it any more;
// start-up only removes a file that is left over.
#include <filesystem>

namespace qiro::shell {

// $LOCALAPPDATA (used as it is) when set, else the temporary folder, then
// "com.qiro.app/preview_diagnostics.log".
std::filesystem::path preview_diagnostics_log_path();

// Deletes that file; a missing file or folder, or a refusal, is ignored
// silently. Creates nothing.
void remove_preview_diagnostics_log();

}  // namespace qiro::shell
