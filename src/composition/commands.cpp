/*
 * Builds the command table, a list of named entries that each carry a sync or async kind and a
 * handler returning either reply text or an error text. The workspace, stream stop and network
 * entries are defined here, and the remaining groups are appended by functions from their own
 * headers. Handlers with nothing to report reply with the text "null".
 */
#include "commands.h"

#include "bridges.h"
#include "diagnostics_commands.h"
#include "net/http_client.h"
#include "oms_commands.h"
#include "pmex_commands.h"
#include "sse_commands.h"
#include "trading_ws_commands.h"
#include "workspace/workspace_file.h"

namespace qm {
namespace {

struct SaveArgs {
  Json layout;
  static auto fields() { return std::tuple{field("layout", &SaveArgs::layout)}; }
};

// Takes the bridge type as the link between a command name and its stream. The handler requests
// the abort and replies without waiting for the task to end, and it succeeds even when the slot is
// empty. lane_of is passed as a function, so the lane is looked up later, in the registry it is
// given.
template <class Bridge>
CommandSpec stop_command(std::string name) {
  return {std::move(name), CommandKind::async,
          [](const CommandContext& ctx, const Args&) -> Result<std::string> {
            stop_task(ctx.registry.state<Bridge>());
            return "null";
          },
          lane_of<Bridge>};
}

}  // namespace

void add_workspace_commands(std::vector<CommandSpec>& table) {
  // The reader is made once, when the entry is built, and copies of the handler share it, so
  // successive loads use the same object.
  table.push_back({"workspace_load", CommandKind::sync,
                   [reader = std::make_shared<WorkspaceReader>()](const CommandContext&, const Args&) -> Result<std::string> {
                     return reader->load_text();
                   }});
  table.push_back({"workspace_save", CommandKind::sync,
                   with_args<SaveArgs>([](const CommandContext&, const SaveArgs& args) -> Result<std::string> {
                     if (auto saved = workspace_save(args.layout); !saved) return fail(saved.error());
                     return "null";
                   })});
  table.push_back({"workspace_clear", CommandKind::sync, [](const CommandContext&, const Args&) -> Result<std::string> {
                     if (auto cleared = workspace_clear(); !cleared) return fail(cleared.error());
                     return "null";
                   }});
}

void add_stream_stop_commands(std::vector<CommandSpec>& table) {
  table.push_back(stop_command<SseBridge>("oms_sse_stop"));
  table.push_back(stop_command<TradingWsBridge>("trading_ws_stop"));
  table.push_back(stop_command<PmexMarketWsBridge>("pmex_market_ws_stop"));
}

void add_network_commands(std::vector<CommandSpec>& table) {
  // Off the page's thread: loading the library takes milliseconds the form can spare.
  table.push_back({"network_prepare", CommandKind::async, [](const CommandContext&, const Args&) -> Result<std::string> {
                     if (auto ready = net::prepare_first_request(); !ready) return fail(ready.error());
                     return "null";
                   }});
}

// Each call builds a new table with its own WorkspaceReader.
std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  add_workspace_commands(table);
  add_stream_stop_commands(table);
  add_network_commands(table);
  add_oms_commands(table);
  add_sse_commands(table);
  add_trading_ws_commands(table);
  add_pmex_commands(table);
  add_diagnostics_commands(table);
  return table;
}

}  // namespace qm
