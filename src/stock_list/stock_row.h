#pragma once
// One item of the stock-list service's answer as a tick row in the page's vocabulary.
#include <optional>
#include <string>

#include "base/json_text.h"

namespace qm::psx {

// The row (keys in ascending order), or none when the item names no usable symbol.
std::optional<Json> map_stock_row(const Json& item, const std::string& market_code);

}  // namespace qm::psx
