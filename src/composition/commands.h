#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// The whole command table of the program.
std::vector<CommandSpec> command_table();

// The commands this folder implements: the workspace file and the stream stops.
void add_shell_commands(std::vector<CommandSpec>& table);

}  // namespace qm
