#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// trading_ws_start (its stop is among the stream stops).
void add_trading_ws_commands(std::vector<CommandSpec>& table);

}  // namespace qm
