#pragma once
// Dropped decoders' threads are joined here, on one thread of its own, so
// that dropping a decoder never waits for its worker: a worker blocked in a
// read from a source that stopped answering (a network share gone quiet)
// holds up only itself, never the engine lock or the program's end, which
// waits for no thread.
#include <chrono>
#include <functional>
#include <thread>

namespace qiro {

// Takes a stopped decoder's thread; it is joined once `ended` answers true
// (asked every few milliseconds on the reaper's thread, so it must not
// block). Whatever `ended` holds is released after the join.
void hand_to_decoder_reaper(std::thread thread, std::function<bool()> ended);

// Waits at most `timeout` for every thread handed over so far to be joined;
// false when some is still running.
bool wait_for_reaped_decoders(std::chrono::milliseconds timeout);

}  // namespace qiro
