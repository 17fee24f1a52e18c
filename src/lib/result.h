#pragma once
// Errors travel as values: a result is either the value or the user-facing text.
#include <expected>
#include <string>

namespace qm {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace qm
