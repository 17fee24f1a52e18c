#pragma once
// The engine's trading WebSocket: every text message published on "engine-trading"
// between status messages.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/host.h"
#include "base/result.h"
#include "base/runtime.h"
#include "net/ws_client.h"

namespace qm {

inline constexpr std::string_view kTradingEvent = "engine-trading";

struct TradingWsPlan {
  std::string url;
  std::optional<std::string> cookie;  // none: the stream is anonymous
  std::string origin;
  std::chrono::milliseconds idle_timeout = net::kWsIdleTimeout;
};

// Validates the page's arguments and builds the stream's parameters. `cookie_header`
// is the OMS cookie jar's header value at the time of the start.
Result<TradingWsPlan> plan_trading_ws(std::string_view engine_url, const std::optional<std::string>& origin,
                                      std::optional<std::uint64_t> cursor, const std::optional<std::string>& cookie_header);

TaskHandle start_trading_ws(Runtime& runtime, std::shared_ptr<EventSink> sink, TradingWsPlan plan);

}  // namespace qm
