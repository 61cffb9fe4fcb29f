/*
 * Stands in for a decoder while its source opens on a detached thread. The thread leaves its
 * result in OpeningShared; the owner's calls fetch it through take_opened(), which moves the
 * decoder out, replays the last window request and from then on lets the calls pass straight
 * through. Only OpeningShared is touched by both threads and needs its mutex; the other members
 * belong to the caller's side.
 */
#include "native_engine/opening_decoder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qiro {

// Owned jointly by the opening thread and the OpeningDecoder, so whichever finishes last frees it.
// The mutex guards every field.
struct OpeningShared {
  std::mutex mutex;
  std::condition_variable opened;
  bool done = false;
  bool abandoned = false;
  std::unique_ptr<DecoderBackend> decoder;
  std::optional<std::string> error;
};

namespace {

constexpr auto kLongestOpeningWait = std::chrono::seconds(60);

FrameChoice nothing_yet() {
  FrameChoice choice;
  choice.fallback = true;
  return choice;
}

}  // namespace

OpeningDecoder::OpeningDecoder(Open open, uint64_t frame_byte_size)
    : shared_(std::make_shared<OpeningShared>()), frame_byte_size_(frame_byte_size) {
  try {
    // The thread captures the shared block and not `this`, because the OpeningDecoder may be gone
    // before open() returns.
    std::thread([shared = shared_, open = std::move(open)] {
      auto opened = open();
      // Declared before the lock, so it is destroyed after the lock is released.
      std::unique_ptr<DecoderBackend> unwanted;
      std::lock_guard lock(shared->mutex);
      shared->done = true;
      if (!opened) shared->error = opened.error();
      else if (shared->abandoned) unwanted = std::move(*opened);  // dropped here, after the lock
      else shared->decoder = std::move(*opened);
      shared->opened.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    failure_ = std::string("failed to start the decoder's opening thread: ") + error.what();
  }
}

OpeningDecoder::~OpeningDecoder() {
  // Outlives the inner scope, so a decoder that arrived but was never taken is destroyed without
  // the mutex held.
  std::unique_ptr<DecoderBackend> arrived;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
    arrived = std::move(shared_->decoder);
  }
}

bool OpeningDecoder::take_opened() {
  if (decoder_) return true;
  if (failure_) return false;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->done) return false;
    if (shared_->error) {
      failure_ = shared_->error;
      return false;
    }
    decoder_ = std::move(shared_->decoder);
  }
  // Done, with neither an error nor a decoder, means that open() succeeded with a null pointer.
  if (!decoder_) {
    failure_ = "the decoder could not be opened";
    return false;
  }
  if (last_request_) {
    const WindowRequest& r = *last_request_;
    decoder_->request_window(r.t, r.end, r.playing, r.active, r.alpha, r.budget);
  }
  return true;
}

void OpeningDecoder::request_window(double t, double end, bool playing, uint64_t activeClipCount,
                                    uint64_t activeAlphaDecoderCount, uint64_t budgetBytes) {
  last_request_ = WindowRequest{t, end, playing, activeClipCount, activeAlphaDecoderCount, budgetBytes};
  if (decoder_) decoder_->request_window(t, end, playing, activeClipCount, activeAlphaDecoderCount, budgetBytes);
  else take_opened();  // a decoder that has just arrived gets this request
}

Result<FrameChoice> OpeningDecoder::frame_at(double t) {
  if (take_opened()) return decoder_->frame_at(t);
  // A failed opening also answers with the fallback choice here; the error itself is told by
  // failure().
  return nothing_yet();
}

Result<FrameChoice> OpeningDecoder::wait_for_exact_frame(double t) {
  if (!decoder_ && !failure_) {
    std::unique_lock lock(shared_->mutex);
    // Returns at once if the opening is already done. Running out of time sets no failure_, so a
    // later call can still find the decoder.
    shared_->opened.wait_for(lock, kLongestOpeningWait, [&] { return shared_->done; });
  }
  if (take_opened()) return decoder_->wait_for_exact_frame(t);
  if (failure_) return make_error(*failure_);
  return make_error("the decoder's source did not open within a minute");
}

DecoderDiagnostics OpeningDecoder::decoder_diagnostics() const {
  if (decoder_) return decoder_->decoder_diagnostics();
  DecoderDiagnostics figures;
  figures.decoderBackend = "opening";
  return figures;
}

std::vector<std::pair<int64_t, int64_t>> OpeningDecoder::ready_frame_indices() const {
  return decoder_ ? decoder_->ready_frame_indices() : std::vector<std::pair<int64_t, int64_t>>{};
}

std::optional<std::string> OpeningDecoder::failure() const {
  if (decoder_) return decoder_->failure();
  return failure_;
}

}  // namespace qiro
