/*
 * Prints the report as one line and ends the process at once.
 */
#include "lib/shell/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qiro::shell {

void fatal(std::string_view report) {
  const std::string line = std::string(report) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // _Exit need not flush stdio buffers, so both streams are flushed first.
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(kFatalExitStatus);
}

}  // namespace qiro::shell
