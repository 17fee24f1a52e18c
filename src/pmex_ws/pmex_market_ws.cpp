#include "pmex_market_ws.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "../http/http_client.h"
#include "../lib/json_canonical.h"
#include "../lib/json_text.h"
#include "../net/url.h"
#include "../lib/unicode.h"
#include "../trading_ws/ws_client.h"

namespace qm {
namespace {

std::string status_json(std::string_view status) { return to_compact(Json{{"type", "WS_STATUS"}, {"status", status}}); }

std::string error_json(std::string error) {
  return to_compact(Json{{"type", "WS_STATUS"}, {"status", "error"}, {"error", std::move(error)}});
}

}  // namespace

std::vector<std::string> pmex_subscription_list(const std::vector<std::string>& given) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& raw : given) {
    if (out.size() >= kMaxPmexSymbols) break;
    std::string symbol(trim_white_space(raw));
    if (symbol.empty() || !seen.insert(symbol).second) continue;
    out.push_back(std::move(symbol));
  }
  return out;
}

double pmex_interval(std::optional<double> given) { return std::clamp(given.value_or(0.2), 0.2, 5.0); }

std::string shortest_decimal(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0.2";
  return std::string(buf, end);
}

std::string pmex_origin(std::string_view base_url) {
  // Search the path only: a host name may itself begin with "pmex".
  std::size_t path_start = 0;
  if (const auto split = net::split_url(base_url)) {
    if (split->tail.empty()) return std::string(base_url);
    path_start = split->head().size();
  }
  const auto at = base_url.find("/pmex", path_start);
  return std::string(at == std::string_view::npos ? base_url : base_url.substr(0, at));
}

std::string pmex_market_url(std::string_view base_url, double interval) {
  return net::websocket_url(base_url) + "/ws/market?interval=" + shortest_decimal(interval);
}

Result<PmexMarketPlan> plan_pmex_market(std::string_view base_url, std::string token,
                                        const std::vector<std::string>& symbols, std::optional<double> interval) {
  PmexMarketPlan plan;
  plan.symbols = pmex_subscription_list(symbols);
  if (plan.symbols.empty()) return fail("At least one PMEX symbol is required");
  plan.url = pmex_market_url(base_url, pmex_interval(interval));
  plan.origin = pmex_origin(base_url);
  plan.token = std::move(token);
  return plan;
}

TaskHandle start_pmex_market_ws(Runtime& runtime, std::shared_ptr<EventSink> sink, PmexMarketPlan plan) {
  auto token = std::make_shared<CancelToken>();
  const auto publish = [token, sink](std::string payload) { token->publish(*sink, kPmexMarketEvent, std::move(payload)); };

  publish(to_compact(Json{{"type", "WS_STATUS"}, {"status", "connecting"}, {"symbols", plan.symbols.size()}}));

  WsOptions options;
  options.url = plan.url;
  options.connect_timeout = plan.connect_timeout;
  options.idle_timeout = plan.idle_timeout;
  options.ca_pem = plan.ca_pem;
  const std::string protocols = "pmex-session, " + plan.token;
  if (http::is_valid_header_value(protocols)) {
    options.headers.emplace_back("Sec-WebSocket-Protocol", protocols);
    options.offered_protocols = {"pmex-session", plan.token};
  }
  if (http::is_valid_header_value(plan.origin)) options.headers.emplace_back("Origin", plan.origin);
  options.first_message = to_compact(OrderedJson{{"action", "replace"}, {"symbols", plan.symbols}});

  WsCallbacks callbacks;
  callbacks.on_open = [publish] { publish(status_json("open")); };
  callbacks.on_text = [publish](std::string text) {
    if (make_compact_json(text)) {
      publish(std::move(text));
    } else {
      publish(to_compact(Json{{"type", "raw"}, {"value", std::move(text)}}));
    }
  };
  callbacks.on_close_frame = [publish](std::string reason) {
    publish(to_compact(Json{{"type", "WS_STATUS"}, {"status", "closed"}, {"reason", std::move(reason)}}));
  };
  callbacks.on_end = [publish] { publish(status_json("closed")); };
  callbacks.on_error = [publish](WsFailure kind, std::string message) {
    switch (kind) {
      case WsFailure::url: publish(error_json("Invalid PMEX WebSocket URL: " + message)); break;
      case WsFailure::connect: publish(error_json("PMEX WebSocket connection failed: " + message)); break;
      case WsFailure::send: publish(error_json("PMEX subscription failed: " + message)); break;
      case WsFailure::read: publish(error_json("PMEX WebSocket read failed: " + message)); break;
    }
  };
  return start_ws_session(runtime, token, std::move(options), std::move(callbacks));
}

}  // namespace qm
