/*
 * Multiplies the kernel's total by its unit size, both widened to 64 bits first so that a large
 * product is not cut short.
 */
#include "lib/system_commands/ram.h"

#include <sys/sysinfo.h>

namespace qiro::system_commands {

Result<uint64_t> get_system_ram_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return uint64_t{0};
  return static_cast<uint64_t>(info.totalram) * static_cast<uint64_t>(info.mem_unit);
}

}  // namespace qiro::system_commands
