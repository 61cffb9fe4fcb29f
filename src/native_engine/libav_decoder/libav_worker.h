#pragma once
#include <memory>

#include "native_engine/libav_decoder/libav_shared.h"
#include "platform/system/result.h"

namespace qiro {

// The worker thread's whole life: open, then decode each request's range
// until stopped. An error ends it; the caller stores the text.
Result<void> run_libav_decoder(LibavShared& shared, const LibavDecoderConfig& config);

// Thread body: names the thread, runs the worker, stores a final error and
// swallows anything thrown. It holds `shared` itself, since a dropped
// decoder does not wait for it to end.
void libav_decoder_worker(std::shared_ptr<LibavShared> shared, LibavDecoderConfig config);

}  // namespace qiro
