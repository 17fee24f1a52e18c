#pragma once
// psx_stocks_fetch: the stock list of the hosted stock-list service as tick rows. Every
// outcome after the argument is a record; nothing here rejects.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "net/http_client.h"

namespace qm::psx {

inline constexpr std::string_view kDefaultMarketCode = "REG";
inline constexpr std::string_view kDefaultSource = "psx-api";

struct PsxStocksResult {
  bool ok = false;
  std::vector<Json> ticks;
  std::vector<std::string> symbols;
  std::optional<std::string> error;
  std::string source{kDefaultSource};
};

PsxStocksResult failure_record(std::string error);

// Compact JSON: "ok", "count", "ticks", "symbols", "error", "source", every key present.
std::string write_psx_stocks_result(const PsxStocksResult& record);

// "REG" when absent or blank, else trimmed and upper-cased.
std::string normalise_market_code(const std::optional<std::string>& market_code);

// The record for a JSON answer with this status.
PsxStocksResult stocks_from_answer(int status, const Json& answer, const std::string& market_code);

// A URL as error texts may show it: without user name or password.
std::string redact_url(std::string_view url);

struct FetchOptions {
  net::TrustRoots roots = net::TrustRoots::builtin();
};

PsxStocksResult psx_stocks_fetch(const std::optional<std::string>& market_code, const FetchOptions& options = {});

}  // namespace qm::psx
