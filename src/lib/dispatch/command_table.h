#pragma once
// Every command the front end may call, by its exact name.
#include <string_view>
#include <unordered_map>

#include "lib/dispatch/command_binding.h"

namespace qiro::dispatch {

const std::unordered_map<std::string_view, Command>& command_table();

}  // namespace qiro::dispatch
