/*
 * Delivers an IPC answer to its sink at most once: copies of a Responder share one State, and its
 * atomic flag decides which call gets through.
 */
#include <atomic>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/webview/host.h"

namespace qiro::webview {

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::resolve(std::string json_body) const {
  // exchange sets the flag and returns its old value in one step, so of two threads answering
  // together only one sees false. A default-constructed Responder has no state and ignores the
  // call.
  if (!state_ || state_->answered.exchange(true)) return;
  state_->sink(true, std::move(json_body));
}

void Responder::reject(const std::string& error_text) const {
  if (!state_ || state_->answered.exchange(true)) return;
  // Invalid UTF-8 becomes the replacement character here; the default dump() would throw and leave
  // the request unanswered.
  state_->sink(false, nlohmann::json(error_text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

}  // namespace qiro::webview
