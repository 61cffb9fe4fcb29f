#pragma once
// One decoder per new decoder key: in-process FFmpeg decoding where it can
// be set up, otherwise the ffmpeg child process. Never fails, prints nothing.
// Paths go to FFmpeg as files, never as URLs of its other protocols.
#include <filesystem>
#include <memory>

#include "native_engine/decoder_backend.h"
#include "records/native_timeline_state.h"

namespace qiro {

// QIRO_NATIVE_DECODER equal to "cli" in any letter case.
bool child_process_decoder_forced();
// QIRO_NATIVE_HW_DECODE other than "0" or "false" in any letter case, or unset.
bool hardware_decode_allowed_by_environment();

// Whether the first 4096 bytes of the file hold the Matroska codec id "V_VP9".
bool has_matroska_vp9(const std::filesystem::path& path);

// Opens the clip's source at once, on the calling thread: never under the
// engine lock (open_decoder is for that).
std::unique_ptr<DecoderBackend> choose_decoder_backend(const NativeClip& clip, const std::filesystem::path& ffmpeg);

// What the media tools refuse (a NUL in the path, a FIFO, a device, a
// folder), and a source that is not there: a URL ("http://...") is no file.
Result<void> check_decoder_source(const std::string& path);

// The decoder the engine makes: the source is checked and opened on a thread
// of its own (see opening_decoder.h); a refused source is the decoder's
// lasting failure.
std::unique_ptr<DecoderBackend> open_decoder(const NativeClip& clip, const std::filesystem::path& ffmpeg);

}  // namespace qiro
