/*
 * Looks up one command argument in the request payload and builds the error text that names the
 * key and command.
 */
#include "lib/dispatch/arg_reader.h"

namespace qiro::dispatch {

// Three outcomes: an error for a bytes payload, a null pointer for an absent key, otherwise a
// pointer into payload_ itself, not a copy. A key holding JSON null counts as present.
Result<const nlohmann::json*> ArgReader::lookup(std::string_view key) const {
  const auto* json = std::get_if<nlohmann::json>(&payload_);
  if (!json) {
    return wrap(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  // A payload that is not an object has no keys.
  if (!json->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = json->find(key);
  if (it == json->end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

Error ArgReader::wrap(std::string_view key, const std::string& cause) const {
  return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + cause);
}

}  // namespace qiro::dispatch
