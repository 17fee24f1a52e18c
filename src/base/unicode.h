#pragma once
// Text helpers shared by every module that takes text from the page, the environment or
// a peer. Case mapping and white space follow Unicode through ICU in the root locale, so
// the user's own locale (Turkish dotless i and the like) never changes a result.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utf8.h"

namespace qm {

// Removes characters with the White_Space property from both ends; the inside stays.
std::string_view trim_white_space(std::string_view text);
// The same at the start only.
std::string trim_white_space_start(std::string_view text);

// Full upper-case mapping: one character may become several ("ß" -> "SS").
std::string to_upper_full(std::string_view text);

// Lower-cases A-Z only; every other byte stays, so lengths and offsets are kept.
std::string ascii_lower(std::string_view text);
// Upper-cases a-z only, the same way.
std::string ascii_upper(std::string_view text);
// Equal once A-Z are lower-cased (header names, scheme words and the like).
bool ascii_iequals(std::string_view a, std::string_view b);

// An environment variable read as text: unset and non-UTF-8 values count as not set.
// The value is returned as it stands (not trimmed; may be empty).
std::optional<std::string> env_text(const char* name);

}  // namespace qm
