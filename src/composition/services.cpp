/*
 * Builds the two clients and the three empty stream bridges and hands them to the registry, where
 * the commands look them up by type.
 */
#include "services.h"

#include "base/data_dir.h"
#include "bridges.h"
#include "oms/oms_client.h"
#include "pmex/pmex_client.h"

namespace qm {

Status register_services(Registry& registry) {
  auto oms = OmsClient::create(client_data_dir() / "oms_auth.json");
  if (!oms) return fail("failed to build HTTP client: " + oms.error());
  registry.manage(std::move(*oms));
  registry.manage(std::make_shared<SseBridge>());
  registry.manage(std::make_shared<TradingWsBridge>());
  auto pmex = PmexClient::create();
  // The OMS client and two bridges are already registered by now; this return does not take them
  // out.
  if (!pmex) return fail("PMEX HTTP client configuration is valid: " + pmex.error());
  registry.manage(std::move(*pmex));
  registry.manage(std::make_shared<PmexMarketWsBridge>());
  return {};
}

}  // namespace qm
