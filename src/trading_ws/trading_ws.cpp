/*
 * Turns the page's arguments into a TradingWsPlan and runs that plan as a WebSocket session
 * publishing on kTradingEvent. plan_trading_ws does the checking and can fail; start_trading_ws
 * takes the plan as it is and reports through events. One cancel token is shared by the session
 * and everything published here.
 */
#include "trading_ws.h"

#include "base/json_canonical.h"
#include "base/json_text.h"
#include "base/unicode.h"
#include "net/http_client.h"
#include "net/url.h"
#include "net/ws_client.h"
#include "net/ws_stream.h"

namespace qm {
namespace {

constexpr net::WsStreamTexts kTradingTexts{
    .raw_member = "raw",
    .close_reason = false,
    .url_failed = "Invalid WS URL: ",
    .connect_failed = "/ws/trading connect failed: ",
    .send_failed = "/ws/trading connect failed: ",
    .read_failed = "/ws/trading read error: ",
    .closed_after_read_error = true,
};

}  // namespace

Result<TradingWsPlan> plan_trading_ws(std::string_view engine_url, const std::optional<std::string>& origin,
                                      std::optional<std::uint64_t> cursor, const std::optional<std::string>& cookie_header) {
  const std::string base = net::normalise_typed_url(engine_url);
  if (base.empty()) return fail("Engine URL is required.");
  if (!net::has_http_prefix(base)) return fail("Engine URL must start with http:// or https://");
  TradingWsPlan plan;
  plan.url = net::websocket_url(base) + "/ws/trading";
  // Tests for presence, not value: a cursor of 0 still adds "?cursor=0".
  if (cursor) plan.url += "?cursor=" + std::to_string(*cursor);
  // A cookie with other characters is dropped without an error, which makes the stream anonymous.
  if (cookie_header && net::is_visible_ascii(*cookie_header)) plan.cookie = *cookie_header;
  const std::string given = origin ? std::string(trim_white_space(*origin)) : std::string();
  // A blank origin, or "auto" in any letter case, becomes the normalised http(s) engine URL, not
  // the WebSocket URL.
  plan.origin = given.empty() || ascii_iequals(given, "auto") ? base : given;
  return plan;
}

TaskHandle start_trading_ws(Runtime& runtime, std::shared_ptr<EventSink> sink, TradingWsPlan plan) {
  auto token = std::make_shared<CancelToken>();
  // Holds the token and the sink by shared pointer, so both outlive this function for as long as
  // the callbacks do.
  const auto publish_all = [token, sink](std::vector<std::string> payloads) {
    token->publish_all(*sink, kTradingEvent, std::move(payloads));
  };

  // Published before the session starts, so "connecting" precedes whatever the session reports.
  token->publish(*sink, kTradingEvent, net::ws_status_json("connecting", {{"anonymous", !plan.cookie.has_value()}}));

  net::WsOptions options;
  options.url = plan.url;
  options.idle_timeout = plan.idle_timeout;
  // A value that would break the header block is left out; the stream goes on without it.
  if (plan.cookie && net::is_valid_header_value(*plan.cookie)) options.headers.emplace_back("Cookie", *plan.cookie);
  if (net::is_valid_header_value(plan.origin)) options.headers.emplace_back("Origin", plan.origin);

  return net::start_ws_session(runtime, token, std::move(options), net::ws_stream_callbacks(publish_all, kTradingTexts, sink));
}

}  // namespace qm
