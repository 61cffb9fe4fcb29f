#pragma once
// Progress lines on standard output, failures that do not stop the work on
// standard error; one whole line per call, so threads do not interleave.
#include <string_view>

namespace qiro::windows {

void print_line(std::string_view line);
void print_error_line(std::string_view line);

}  // namespace qiro::windows
