#pragma once
// oms_auth.json: what survives a restart of the OMS session. Never a token, never the
// engine session, never the session cookie's value.
#include <optional>
#include <string>
#include <string_view>

#include "oms_records.h"

namespace qm {

struct SavedAuth {
  std::string server_url;
  CookieJar cookies;
  std::optional<ClientUser> user;
  std::optional<std::string> redirect_to;
};

// Strict reading: unknown members are ignored, anything else out of shape (a duplicate
// member, a missing required one, a wrong type) rejects the whole file.
Result<SavedAuth> parse_saved_auth(std::string_view text);

// Pretty-printed, keys in declared order, "session" always null.
std::string saved_auth_text(const SavedAuth& saved);

}  // namespace qm
