/*
 * Both printers share one helper that appends the newline first, so text and line end go out in a
 * single fwrite; the flush hands the line on at once.
 */
#include "lib/windows/console_line.h"

#include <cstdio>
#include <string>

namespace qiro::windows {
namespace {

void write_line(std::FILE* stream, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void print_line(std::string_view line) { write_line(stdout, line); }
void print_error_line(std::string_view line) { write_line(stderr, line); }

}  // namespace qiro::windows
