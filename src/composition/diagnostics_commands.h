#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// psx_stocks_fetch and mdgw_mac_relay_test.
void add_diagnostics_commands(std::vector<CommandSpec>& table);

}  // namespace qm
