#pragma once
// Errors travel as values: a result is either the value or the user-facing text (or an
// error value that carries it, as the transports give).
#include <expected>
#include <string>

namespace qm {

template <class T, class E = std::string>
using Result = std::expected<T, E>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace qm
