#pragma once
// Stand-ins for the timeline and diagnostics records until their readers and
// writers are built; only what the engine state needs to exist.
namespace qiro {

struct NativeTimelineState {};

struct NativeDiagnosticsSnapshot {};

inline NativeDiagnosticsSnapshot default_native_diagnostics() { return {}; }

}  // namespace qiro
