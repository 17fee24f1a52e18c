#pragma once
#include <vector>

#include "base/dispatcher.h"

namespace qm {

// The OMS session, request and download commands and the runtime-engine call.
void add_oms_commands(std::vector<CommandSpec>& table);

}  // namespace qm
