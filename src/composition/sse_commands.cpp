#include "sse_commands.h"

#include "bridges.h"
#include "net/url.h"
#include "oms/oms_client.h"
#include "sse/sse_stream.h"

namespace qm {
namespace {

Result<std::string> oms_sse_start(const CommandContext& ctx, const Args& args) {
  auto server_url = args.text("serverUrl");
  if (!server_url) return fail(server_url.error());
  auto symbols = args.optional_text("symbols");
  if (!symbols) return fail(symbols.error());

  auto& bridge = ctx.registry.state<SseBridge>();
  stop_task(bridge);

  const std::string base = net::normalise_typed_url(*server_url);
  if (base.empty()) return fail("Server URL is required.");
  auto& client = ctx.registry.state<OmsClient>();
  auto bound = client.bind(base);
  if (!bound) return fail(bound.error());
  // The cookie of the session as bound here, never of one bound later.
  auto cookie = cookie_header(bound->session.cookies);
  if (!cookie) return fail("Not signed in — cannot open SSE stream.");
  auto http = build_sse_client();
  if (!http) return fail("SSE client build failed: " + http.error());

  SsePlan plan{sse_stream_url(base, *symbols), std::move(*cookie), std::move(*http)};
  bridge.slot.store(start_sse_stream(ctx.runtime, ctx.app, std::move(plan)));
  return "null";
}

}  // namespace

void add_sse_commands(std::vector<CommandSpec>& table) {
  table.push_back({"oms_sse_start", CommandKind::async, oms_sse_start, lane_of<SseBridge>});
}

}  // namespace qm
