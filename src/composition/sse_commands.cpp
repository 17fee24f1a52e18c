/*
 * Starts the OMS event stream: it ends the running one, binds the client to the given server,
 * builds a plan from that session's cookie and stores the new task in the bridge's slot.
 */
#include "sse_commands.h"

#include "bridges.h"
#include "net/url.h"
#include "oms/oms_client.h"
#include "sse/sse_stream.h"

namespace qm {
namespace {

struct SseArgs {
  std::string server_url;
  std::optional<std::string> symbols;
  static auto fields() { return std::tuple{field("serverUrl", &SseArgs::server_url), field("symbols", &SseArgs::symbols)}; }
};

Result<std::string> oms_sse_start(const CommandContext& ctx, const SseArgs& args) {
  auto& bridge = ctx.registry.state<SseBridge>();
  // Done before the checks, so a start that fails leaves no stream running.
  stop_task(bridge);

  const std::string base = net::normalise_typed_url(args.server_url);
  // Tests the normalised text, so input that normalises to nothing is refused before the client is
  // bound.
  if (base.empty()) return fail("Server URL is required.");
  auto& client = ctx.registry.state<OmsClient>();
  auto bound = client.bind(base);
  if (!bound) return fail(bound.error());
  // The cookie of the session as bound here, never of one bound later.
  auto cookie = cookie_header(bound->session.cookies);
  if (!cookie) return fail("Not signed in — cannot open SSE stream.");
  auto http = build_sse_client();
  if (!http) return fail("SSE client build failed: " + http.error());

  // The plan takes over the cookie and the HTTP client; neither may be used here afterwards.
  SsePlan plan{sse_stream_url(base, args.symbols), std::move(*cookie), std::move(*http)};
  bridge.slot.store(start_sse_stream(ctx.runtime, ctx.app, std::move(plan)));
  return "null";
}

}  // namespace

void add_sse_commands(std::vector<CommandSpec>& table) {
  table.push_back({"oms_sse_start", CommandKind::async, with_args<SseArgs>(oms_sse_start), lane_of<SseBridge>});
}

}  // namespace qm
