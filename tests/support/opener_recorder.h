#pragma once
// Stands in for the desktop's opener (xdg-open) while it lives: a script first
// on PATH that keeps each call's arguments instead of opening anything. Every
// test program has one for its whole run (desktop_stand_ins.cpp); a test that
// checks the calls makes its own, which then comes first.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace qiro::test_support {

class OpenerRecorder {
 public:
  using Call = std::vector<std::string>;  // the arguments of one call

  OpenerRecorder();

  // Waits (up to 10 s) until `count` calls are in, then a moment more for a
  // call too many; answers every call so far, in no particular order.
  std::vector<Call> wait_for_calls(size_t count) const;

 private:
  std::vector<Call> calls() const;

  TempFolder folder_{"qiro-opener"};
  ScopedEnv path_;
};

}  // namespace qiro::test_support
