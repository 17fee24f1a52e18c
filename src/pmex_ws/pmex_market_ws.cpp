/*
 * Prepares and starts the market price stream. Planning turns raw symbols, interval and base
 * address into checked parameters without touching the network, so a bad symbol list is refused
 * before a session exists. Starting turns the plan into WebSocket options, with the subscription
 * as the first message. The "connecting" status and the stream's later messages go through one
 * cancel token to the same event.
 */
#include "pmex_market_ws.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "base/json_canonical.h"
#include "base/json_text.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "net/http_client.h"
#include "net/url.h"
#include "net/ws_client.h"
#include "net/ws_stream.h"

namespace qm {
namespace {

// Designated initialisers must keep the order in which WsStreamTexts declares its members.
constexpr net::WsStreamTexts kPmexMarketTexts{
    .raw_member = "value",
    .close_reason = true,
    .url_failed = "Invalid PMEX WebSocket URL: ",
    .connect_failed = "PMEX WebSocket connection failed: ",
    .send_failed = "PMEX subscription failed: ",
    .read_failed = "PMEX WebSocket read failed: ",
    .closed_after_read_error = false,
};

}  // namespace

std::vector<std::string> pmex_subscription_list(const std::vector<std::string>& given) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& raw : given) {
    // Counts the symbols kept, not those given, so blanks and repeats use up no place. Whatever
    // follows the 200th is dropped without an error.
    if (out.size() >= kMaxPmexSymbols) break;
    std::string symbol(trim_white_space(raw));
    // Compared after trimming: " A ", "A", "" and "a" leave "A" and "a".
    if (symbol.empty() || !seen.insert(symbol).second) continue;
    out.push_back(std::move(symbol));
  }
  return out;
}

double pmex_interval(std::optional<double> given) { return std::clamp(given.value_or(0.2), 0.2, 5.0); }

std::string shortest_decimal(double value) {
  char buf[64];
  // Fixed format keeps an exponent out of the URL. A number too long for the buffer, such as
  // 1e100, falls back to the default interval's text.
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

Result<PmexMarketPlan> plan_pmex_market(std::string_view base_url, std::string token, const std::vector<std::string>& symbols,
                                        std::optional<double> interval) {
  PmexMarketPlan plan;
  plan.symbols = pmex_subscription_list(symbols);
  if (plan.symbols.empty()) return fail("At least one PMEX symbol is required");
  for (const auto& symbol : plan.symbols) {
    // Cutting to the limit shortens only a symbol that exceeds it: 64 characters pass, 65 refuse
    // the whole plan.
    if (first_chars(symbol, kMaxPmexSymbolChars).size() < symbol.size()) {
      return fail("A PMEX symbol is longer than " + std::to_string(kMaxPmexSymbolChars) + " characters");
    }
  }
  plan.url = pmex_market_url(base_url, pmex_interval(interval));
  plan.origin = pmex_origin(base_url);
  plan.token = std::move(token);
  // Timeouts and roots keep their defaults here; a caller can change them before starting the
  // plan.
  return plan;
}

TaskHandle start_pmex_market_ws(Runtime& runtime, std::shared_ptr<EventSink> sink, PmexMarketPlan plan) {
  auto token = std::make_shared<CancelToken>();
  // Captures shared pointers by value, so token and sink live as long as the callbacks do.
  const auto publish_all = [token, sink](std::vector<std::string> payloads) {
    token->publish_all(*sink, kPmexMarketEvent, std::move(payloads));
  };

  // Published before the session starts, so it comes ahead of the session's own messages.
  token->publish(*sink, kPmexMarketEvent, net::ws_status_json("connecting", {{"symbols", plan.symbols.size()}}));

  net::WsOptions options;
  options.url = plan.url;
  options.connect_timeout = plan.connect_timeout;
  options.idle_timeout = plan.idle_timeout;
  options.ca_pem = plan.ca_pem;
  const std::string protocols = "pmex-session, " + plan.token;
  // The token travels as a second offered subprotocol. If the text cannot be a header value, the
  // header and the offered list are both left out, which keeps the two in step.
  if (net::is_valid_header_value(protocols)) {
    options.headers.emplace_back("Sec-WebSocket-Protocol", protocols);
    options.offered_protocols = {"pmex-session", plan.token};
  }
  if (net::is_valid_header_value(plan.origin)) options.headers.emplace_back("Origin", plan.origin);
  options.first_message = to_compact(OrderedJson{{"action", "replace"}, {"symbols", plan.symbols}});

  return net::start_ws_session(runtime, token, std::move(options), net::ws_stream_callbacks(publish_all, kPmexMarketTexts, sink));
}

}  // namespace qm
