#pragma once
// Creation and registration of the five shared service objects, in their fixed order.
#include "base/registry.h"
#include "base/result.h"

namespace qm {

// Fails with the start-up report ("failed to build HTTP client: ..." and the like).
Status register_services(Registry& registry);

}  // namespace qm
