#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// The whole command table of the program.
std::vector<CommandSpec> command_table();

// The workspace file's commands: load, save and clear.
void add_workspace_commands(std::vector<CommandSpec>& table);
// The stop command of each stream kind.
void add_stream_stop_commands(std::vector<CommandSpec>& table);
// Readies the HTTP stack for a request that is about to come.
void add_network_commands(std::vector<CommandSpec>& table);

}  // namespace qm
