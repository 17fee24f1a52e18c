#pragma once
// Where the hosted stock-list service is and which key to present, read from the
// environment afresh on every call.
#include <optional>
#include <string>

namespace qm::psx {

// The built-in base URL used when PSX_API_BASE yields nothing usable (a build setting).
std::string default_api_base();

// PSX_API_BASE trimmed and without trailing "/", else the default. Never empty.
std::string psx_api_base();

// PSX_API_KEY trimmed, or none when unset or blank.
std::optional<std::string> psx_api_key();

}  // namespace qm::psx
