#pragma once
// Claims a bake folder's entry in a process table before anything of the
// folder is touched, so a refused second start leaves the running bake's
// files and process alone.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/system/poisoned_lock.h"
#include "platform/system/result.h"

namespace qiro::bake {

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
