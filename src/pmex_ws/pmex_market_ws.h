#pragma once
// The PMEX gateway's market WebSocket: subscribe, then publish every message on
// "pmex-market" between status messages.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/result.h"
#include "base/runtime.h"
#include "net/ws_client.h"

namespace qm {

inline constexpr std::string_view kPmexMarketEvent = "pmex-market";
inline constexpr std::size_t kMaxPmexSymbols = 200;
// Longest subscribed symbol, in characters; gateway symbols are a few letters.
inline constexpr std::size_t kMaxPmexSymbolChars = 64;

struct PmexMarketPlan {
  std::string url;
  std::string origin;
  std::string token;
  std::vector<std::string> symbols;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds idle_timeout = net::kWsIdleTimeout;
  std::optional<std::string> ca_pem;  // tests only: roots other than the embedded ones
};

// Trimmed, without empties and repeats (letter case significant), at most 200.
std::vector<std::string> pmex_subscription_list(const std::vector<std::string>& given);

// The interval in seconds, 0.2 by default, clamped to 0.2..5.
double pmex_interval(std::optional<double> given);

// Shortest decimal text that reads back as the same number ("0.2", "5", "1.25").
std::string shortest_decimal(double value);

// The base URL up to the first "/pmex" of its path; all of it when there is none.
std::string pmex_origin(std::string_view base_url);

// The stream URL: ws or wss for the base's scheme, then "/ws/market?interval=".
std::string pmex_market_url(std::string_view base_url, double interval);

// Builds the stream's parameters, or "At least one PMEX symbol is required", or refuses a
// subscribed symbol over kMaxPmexSymbolChars.
Result<PmexMarketPlan> plan_pmex_market(std::string_view base_url, std::string token, const std::vector<std::string>& symbols,
                                        std::optional<double> interval);

TaskHandle start_pmex_market_ws(Runtime& runtime, std::shared_ptr<EventSink> sink, PmexMarketPlan plan);

}  // namespace qm
