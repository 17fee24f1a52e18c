#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// oms_sse_start and trading_ws_start (their stops live with the task slot).
void add_stream_commands(std::vector<CommandSpec>& table);

}  // namespace qm
