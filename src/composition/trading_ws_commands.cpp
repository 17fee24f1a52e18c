/*
 * Starts the trading stream: it ends the running one, plans the connection with the OMS session's
 * cookie and stores the new task in the bridge's slot.
 */
#include "trading_ws_commands.h"

#include "bridges.h"
#include "oms/oms_client.h"
#include "trading_ws/trading_ws.h"

namespace qm {
namespace {

struct TradingArgs {
  std::string engine_url;
  std::optional<std::string> origin;
  std::optional<std::uint64_t> cursor;
  static auto fields() {
    return std::tuple{field("engineUrl", &TradingArgs::engine_url), field("origin", &TradingArgs::origin),
                      field("cursor", &TradingArgs::cursor)};
  }
};

Result<std::string> trading_ws_start(const CommandContext& ctx, const TradingArgs& args) {
  auto& bridge = ctx.registry.state<TradingWsBridge>();
  // Comes before planning, so a refused plan still leaves the old stream stopped.
  stop_task(bridge);

  // The cookie header is passed on unchecked; whether the inputs will do is left to the plan,
  // whose error text is returned.
  auto plan = plan_trading_ws(args.engine_url, args.origin, args.cursor, ctx.registry.state<OmsClient>().cookie_header());
  if (!plan) return fail(plan.error());
  bridge.slot.store(start_trading_ws(ctx.runtime, ctx.app, std::move(*plan)));
  return "null";
}

}  // namespace

void add_trading_ws_commands(std::vector<CommandSpec>& table) {
  table.push_back({"trading_ws_start", CommandKind::async, with_args<TradingArgs>(trading_ws_start), lane_of<TradingWsBridge>});
}

}  // namespace qm
