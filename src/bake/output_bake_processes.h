#pragma once
// The output bake's managed state: the running streaming encoders and frame
// encodes, keyed by the display text of their bake folder's canonical path,
// each table behind its own lock. An empty handle under a key reserves the
// folder for a start that is still launching ffmpeg: it counts as running for
// a second start and as absent for everything else.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bake/ffmpeg_child.h"
#include "bake/frame_writer.h"
#include "platform/system/poisoned_lock.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

using SharedChild = std::shared_ptr<PoisonedLock<process::Child>>;

// One running streaming encoder: an ffmpeg reading raw frames (in the layout
// it was started with, see RawFrameFormat) on its standard input, fed by its
// frame writer, with its standard error collected and its progress read on
// threads of their own.
// Shared between the process table and the commands that use it; whoever
// lets go last kills (if still running) and reaps ffmpeg and joins both
// threads.
class OutputBakeEncoder {
 public:
  // Takes the child's three pipes. Fails (the child then killed and reaped)
  // when a reader thread cannot be started: "failed to start ffmpeg reader: {}".
  static Result<std::shared_ptr<OutputBakeEncoder>> start(process::Child child, std::filesystem::path output_path,
                                                          uint64_t frame_bytes,
                                                          std::function<void(int64_t out_time_ms)> report_progress);
  ~OutputBakeEncoder();
  OutputBakeEncoder(const OutputBakeEncoder&) = delete;
  OutputBakeEncoder& operator=(const OutputBakeEncoder&) = delete;

  const SharedChild child;
  const std::filesystem::path output_path;
  // The exact size of one frame (raw_frame_bytes of its layout and size).
  const uint64_t frame_bytes;
  // Owns ffmpeg's standard input; null when ffmpeg got none.
  std::unique_ptr<bake::FrameWriter> writer;
  // Taken by finishing, which waits for the whole log.
  PoisonedLock<std::unique_ptr<bake::StderrDrain>> stderr_drain;

 private:
  OutputBakeEncoder(process::Child child, std::filesystem::path output_path, uint64_t frame_bytes);
  std::jthread progress_reader_;
};

inline constexpr std::string_view kFrameWriteFailurePrefix = "failed to write output bake frame: ";

// Hands one frame to the encoder's writer, which writes it while the caller
// goes on. Failures: "output bake encoder stdin is closed", and a write that
// failed before (this frame's or an earlier one's): the prefix given with
// that frame followed by the system's text.
Result<void> write_encoder_frame(OutputBakeEncoder& encoder, std::vector<uint8_t> frame,
                                 std::string_view write_failure_prefix = kFrameWriteFailurePrefix);

struct OutputBakeProcesses {
  PoisonedLock<std::map<std::string, std::shared_ptr<OutputBakeEncoder>>> encoders;
  PoisonedLock<std::map<std::string, SharedChild>> frame_encodes;
};

}  // namespace qiro

namespace qiro::bake {

// Claims a bake folder's entry in a process table before anything of the
// folder is touched, so a refused second start leaves the running bake's
// files and process alone.
template <class Handle>
class TableReservation {
 public:
  using Table = PoisonedLock<std::map<std::string, Handle>>;

  // Fails with the poisoned-lock text, or with `running_text` when the key
  // is present (reserved or running).
  static Result<TableReservation> take(Table& table, std::string key, const char* running_text) {
    auto entries = table.lock();
    if (entries.poisoned()) return make_error(kPoisonedLockError);
    if (entries->contains(key)) return make_error(running_text);
    entries->emplace(key, Handle());
    return TableReservation(table, std::move(key));
  }

  TableReservation(TableReservation&& other) noexcept
      : table_(other.table_), key_(std::exchange(other.key_, std::nullopt)) {}
  TableReservation& operator=(TableReservation&&) = delete;

  // Drops a reservation that was never filled.
  ~TableReservation() {
    if (!key_) return;
    auto entries = table_.lock();  // cleanup goes ahead on a poisoned table too
    auto found = entries->find(*key_);
    if (found != entries->end() && !found->second) entries->erase(found);
  }

  // Puts the started process under the key.
  Result<void> fill(Handle handle) {
    auto entries = table_.lock();
    if (entries.poisoned()) return make_error(kPoisonedLockError);
    (*entries)[*key_] = std::move(handle);
    key_.reset();
    return {};
  }

 private:
  TableReservation(Table& table, std::string key) : table_(table), key_(std::move(key)) {}
  Table& table_;
  std::optional<std::string> key_;
};

}  // namespace qiro::bake
