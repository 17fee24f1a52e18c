#pragma once
// Reading the engine probe script's output: its verdict, the quote or error line it
// names, and bounded excerpts for the record. Pure functions of their arguments.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mdgw {

inline constexpr std::size_t kStdoutExcerptLimit = 1200;
inline constexpr std::size_t kStderrExcerptLimit = 400;

// Lines cut at each line feed; a carriage return right before it goes with it. A final
// piece after the last line feed counts only when it is not empty.
std::vector<std::string_view> output_lines(std::string_view text);

// True when the run succeeded: exit code 0, "MDGW connected" in the standard output, and
// none of the no-quote phrases in either stream (ASCII letters compared in lower case).
bool mdgw_action_ok(int exit_code, std::string_view out, std::string_view err);

// The trimmed line that carries the quote, or nothing when the output says there is none.
std::optional<std::string> extract_quote_line(std::string_view out);

// The last line naming a failure, exactly as written (less its line ending).
std::optional<std::string_view> pick_error_line(std::string_view out);

// At most limit bytes of text, cut at a character boundary and then marked with "…".
std::string excerpt(std::string_view text, std::size_t limit);

}  // namespace qm::mdgw
