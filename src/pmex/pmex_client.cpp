#include "pmex_client.h"

namespace qm {

Result<std::shared_ptr<PmexClient>> PmexClient::create() { return std::shared_ptr<PmexClient>(new PmexClient()); }

}  // namespace qm
