/*
 * Adds two async commands, a stock list fetch and a relay test, whose handlers pass their optional
 * arguments on, run the work and let a writer function turn the outcome into the reply.
 */
#include "diagnostics_commands.h"

#include "mdgw_probe/readiness.h"
#include "mdgw_probe/relay_diagnostic.h"
#include "oms/oms_client.h"
#include "stock_list/stocks_fetch.h"

namespace qm {
namespace {

struct StocksArgs {
  std::optional<std::string> market_code;
  static auto fields() { return std::tuple{field("marketCode", &StocksArgs::market_code)}; }
};

// The strings in fields() are the argument names of the command; engine_path arrives as
// "runtimeEnginePath", so renaming a member does not change them.
struct RelayArgs {
  std::optional<std::string> symbol;
  std::optional<std::string> engine_path;
  static auto fields() {
    return std::tuple{field("symbol", &RelayArgs::symbol), field("runtimeEnginePath", &RelayArgs::engine_path)};
  }
};

}  // namespace

void add_diagnostics_commands(std::vector<CommandSpec>& table) {
  table.push_back({"psx_stocks_fetch", CommandKind::async,
                   with_args<StocksArgs>([](const CommandContext&, const StocksArgs& args) -> Result<std::string> {
                     return psx::write_psx_stocks_result(psx::psx_stocks_fetch(args.market_code));
                   })});
  table.push_back({"mdgw_mac_relay_test", CommandKind::async,
                   with_args<RelayArgs>([](const CommandContext& ctx, const RelayArgs& args) -> Result<std::string> {
                     // The readiness callback captures this shared pointer by value, so the client
                     // lives as long as the callback does. The lookup throws when no OmsClient is
                     // registered.
                     auto oms = ctx.registry.shared<OmsClient>();
                     const auto setup = mdgw::default_relay_setup([oms] { return mdgw::check_engine_readiness(oms->http()); });
                     return mdgw::write_mac_relay_test_result(mdgw::run_mac_relay_test({args.symbol, args.engine_path}, setup));
                   })});
}

}  // namespace qm
