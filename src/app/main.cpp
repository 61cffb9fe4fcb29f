/*
 * Hands the command line to qiro::shell::run, which never returns.
 */
#include <span>

#include "app/startup/run.h"

int main(int argc, char** argv) { qiro::shell::run(std::span<char* const>(argv, static_cast<size_t>(argc))); }
