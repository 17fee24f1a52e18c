#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// oms_sse_start (its stop is among the stream stops).
void add_sse_commands(std::vector<CommandSpec>& table);

}  // namespace qm
