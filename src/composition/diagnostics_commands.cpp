#include "diagnostics_commands.h"

#include "oms/oms_client.h"
#include "stock_list/stocks_fetch.h"
#include "mdgw_probe/readiness.h"
#include "mdgw_probe/relay_diagnostic.h"

namespace qm {

void add_diagnostics_commands(std::vector<CommandSpec>& table) {
  table.push_back({"psx_stocks_fetch", CommandKind::async, [](const CommandContext&, const Args& args) -> Result<std::string> {
                     auto market_code = args.optional_text("marketCode");
                     if (!market_code) return fail(market_code.error());
                     return psx::write_psx_stocks_result(psx::psx_stocks_fetch(*market_code));
                   }});
  table.push_back({"mdgw_mac_relay_test", CommandKind::async,
                   [](const CommandContext& ctx, const Args& args) -> Result<std::string> {
                     auto oms = ctx.registry.shared<OmsClient>();
                     auto symbol = args.optional_text("symbol");
                     if (!symbol) return fail(symbol.error());
                     auto engine_path = args.optional_text("runtimeEnginePath");
                     if (!engine_path) return fail(engine_path.error());
                     const auto setup =
                         mdgw::default_relay_setup([oms] { return mdgw::check_engine_readiness(oms->http()); });
                     return mdgw::write_mac_relay_test_result(
                         mdgw::run_mac_relay_test({std::move(*symbol), std::move(*engine_path)}, setup));
                   }});
}

}  // namespace qm
