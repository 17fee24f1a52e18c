#pragma once
#include <vector>

#include "base/dispatcher.h"
#include "base/json_text.h"

namespace qm {

// pmex_health, pmex_login, pmex_request, pmex_logout and pmex_market_ws_start.
void add_pmex_commands(std::vector<CommandSpec>& table);

struct PmexLoginRequest {
  std::optional<std::string> base_url;
  std::uint64_t account = 0;
  std::string password;
  std::string server;
};

// The `request` argument of pmex_login: an object, or an array of the four fields in
// order. The error is the detail of the invalid-argument text.
Result<PmexLoginRequest> parse_pmex_login_request(const Json& value);

}  // namespace qm
