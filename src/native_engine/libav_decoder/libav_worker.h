#pragma once
#include "native_engine/libav_decoder/libav_shared.h"
#include "platform/system/result.h"

namespace qiro {

// The worker thread's whole life: open, then decode each request's range
// until stopped. An error ends it; the caller stores the text.
Result<void> run_libav_decoder(LibavShared& shared, const LibavDecoderConfig& config);

// Thread body: names the thread, runs the worker, stores a final error and
// swallows anything thrown.
void libav_decoder_worker(LibavShared& shared, LibavDecoderConfig config);

}  // namespace qiro
