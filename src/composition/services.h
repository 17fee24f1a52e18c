#pragma once
// Creation and registration of the five shared service objects, in their fixed order.
#include "base/registry.h"
#include "base/result.h"

namespace qm {

// Fails with the start-up report ("failed to build HTTP client: ..." and the like).
Status register_services(Registry& registry);

// What the services need only once they make a connection is prepared on a thread of its
// own while the window comes up: start it before register_services, and let the second
// call, made before the first command can run, wait for it and give its start-up report.
void prepare_services_in_background();
Status services_prepared();

}  // namespace qm
