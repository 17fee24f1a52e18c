/*
 * Reads the service's base URL and key from environment variables, treating blank values as unset.
 */
#include "settings.h"

#include "base/unicode.h"

#ifndef QM_PSX_API_DEFAULT_HOST
#define QM_PSX_API_DEFAULT_HOST "127.0.0.1"
#endif

namespace qm::psx {

std::string default_api_base() { return std::string("https://") + QM_PSX_API_DEFAULT_HOST; }

std::string psx_api_base() {
  const auto value = env_text("PSX_API_BASE");
  if (!value) return default_api_base();
  // Trimming comes before the slash loop, since a trailing space would hide the slashes.
  std::string_view base = trim_white_space(*value);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // Tested after stripping, because a value of only slashes ends up empty too.
  if (base.empty()) return default_api_base();
  return std::string(base);
}

std::optional<std::string> psx_api_key() {
  const auto value = env_text("PSX_API_KEY");
  if (!value) return std::nullopt;
  const auto key = trim_white_space(*value);
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

}  // namespace qm::psx
