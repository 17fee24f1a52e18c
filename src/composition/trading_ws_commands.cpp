#include "trading_ws_commands.h"

#include "bridges.h"
#include "oms/oms_client.h"
#include "trading_ws/trading_ws.h"

namespace qm {
namespace {

Result<std::string> trading_ws_start(const CommandContext& ctx, const Args& args) {
  auto engine_url = args.text("engineUrl");
  if (!engine_url) return fail(engine_url.error());
  auto origin = args.optional_text("origin");
  if (!origin) return fail(origin.error());
  auto cursor = args.optional_u64("cursor");
  if (!cursor) return fail(cursor.error());

  auto& bridge = ctx.registry.state<TradingWsBridge>();
  stop_task(bridge);

  auto plan = plan_trading_ws(*engine_url, *origin, *cursor, ctx.registry.state<OmsClient>().cookie_header());
  if (!plan) return fail(plan.error());
  bridge.slot.store(start_trading_ws(ctx.runtime, ctx.app, std::move(*plan)));
  return "null";
}

}  // namespace

void add_trading_ws_commands(std::vector<CommandSpec>& table) {
  table.push_back({"trading_ws_start", CommandKind::async, trading_ws_start, lane_of<TradingWsBridge>});
}

}  // namespace qm
