/*
 * Answers success at once whatever it is given; the parameters are unnamed because neither is
 * read.
 */
#include "lib/system_commands/preview_diagnostic_log.h"

namespace qiro::system_commands {

Result<std::monostate> preview_diagnostic_log(const std::string&,
                                              const std::optional<nlohmann::json>&) {
  return std::monostate{};
}

}  // namespace qiro::system_commands
