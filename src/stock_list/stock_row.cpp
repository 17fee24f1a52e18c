/*
 * Converts one stock item from the service's JSON into a row with the keys listed in kCopied, plus
 * symbol, marketCode and a computed average. An item that is no object or has no usable symbol
 * yields no row.
 */
#include "stock_row.h"

#include <cmath>
#include <utility>

#include "base/unicode.h"

namespace qm::psx {
namespace {

// Item key -> row key, copied whole whenever the item has the key.
constexpr std::pair<const char*, const char*> kCopied[] = {
    {"name", "companyName"},
    {"sector", "sector"},
    {"lastPrice", "lastPrice"},
    {"change", "change"},
    {"changePercent", "changePercent"},
    {"volume", "totalVolume"},
    {"high", "high"},
    {"low", "low"},
    {"open", "open"},
    {"previousClose", "close"},
};

std::optional<double> number_at(const Json& item, const char* key) {
  const auto it = item.find(key);
  if (it == item.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

std::optional<Json> map_stock_row(const Json& item, const std::string& market_code) {
  if (!item.is_object()) return std::nullopt;
  const auto symbol_it = item.find("symbol");
  if (symbol_it == item.end() || !symbol_it->is_string()) return std::nullopt;
  std::string symbol = to_upper_full(trim_white_space(symbol_it->get_ref<const std::string&>()));
  if (symbol.empty()) return std::nullopt;

  // lastPrice is the fallback: with high 12, low 10 and lastPrice 10.5 the average is 11, but
  // without low it is 10.5.
  std::optional<double> average = number_at(item, "lastPrice");
  const auto high = number_at(item, "high");
  const auto low = number_at(item, "low");
  if (high && low) average = (*high + *low) * 0.5;

  Json row = Json::object();
  row["symbol"] = std::move(symbol);
  row["marketCode"] = market_code;
  for (const auto& [from, to] : kCopied) {
    const auto it = item.find(from);
    // Values are copied whatever their type, null included; an absent key stays absent from the
    // row.
    if (it != item.end()) row[to] = *it;
  }
  // JSON has no infinity, so a sum that overflowed is written as null.
  if (average) row["average"] = std::isfinite(*average) ? Json(*average) : Json(nullptr);
  return row;
}

}  // namespace qm::psx
