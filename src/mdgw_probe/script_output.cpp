/*
 * Searches captured script output for fixed phrases and picks single lines out of it. Both line
 * pickers share one splitter, whose views point into the caller's text, so that text must outlive
 * them; the quote is copied out, while the error line is still a view. Text is lowered before it
 * is matched against the phrase lists, but the success mark and the table words are matched in
 * their own case.
 */
#include "script_output.h"

#include <array>

#include "base/unicode.h"

namespace qm::mdgw {
namespace {

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

template <std::size_t N>
bool contains_any(std::string_view hay, const std::array<std::string_view, N>& needles) {
  for (const auto n : needles) {
    if (contains(hay, n)) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 2> kNoQuote = {"no fresh mbp quote", "no matching market-depth"};
constexpr std::array<std::string_view, 3> kFailureMarks = {"no fresh mbp quote", "no matching market-depth",
                                                           "requires powershell 7"};
constexpr std::array<std::string_view, 4> kErrorWords = {"throw", "error", "no fresh mbp", "failed"};

bool quote_table_row(std::string_view line) {
  return contains(line, "Symbol") && contains_any(line, std::array<std::string_view, 2>{"Bid", "bid"}) &&
         contains_any(line, std::array<std::string_view, 3>{"Ask", "Offer", "ask"});
}

bool symbol_row(std::string_view line) {
  return contains_any(line, std::array<std::string_view, 2>{"OGDC", "REG"}) &&
         contains_any(line, std::array<std::string_view, 3>{"Bid", "Ask", ":"});
}

}  // namespace

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    // A last piece with no line feed is kept whole, a trailing carriage return included.
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    // For "a\r\nb" lf is 2 and end drops to 1, giving "a"; the end > start test keeps an empty
    // first line from reading before the text.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

bool mdgw_action_ok(int exit_code, std::string_view out, std::string_view err) {
  if (exit_code != 0) return false;
  if (!contains(out, "MDGW connected")) return false;
  std::string joined;
  joined.reserve(out.size() + 1 + err.size());
  // The line feed keeps a phrase from forming across the end of one stream and the start of the
  // other.
  joined.append(out).append("\n").append(err);
  return !contains_any(ascii_lower(joined), kFailureMarks);
}

std::optional<std::string> extract_quote_line(std::string_view out) {
  // A no-quote phrase anywhere outranks a line that looks like a quote.
  if (contains_any(ascii_lower(out), kNoQuote)) return std::nullopt;
  const auto lines = output_lines(out);
  for (const auto raw : lines) {
    const auto line = trim_white_space(raw);
    if (line.empty()) continue;
    if (quote_table_row(line) || symbol_row(line)) return std::string(line);
  }
  // No row matched, so the last non-blank line that is not a status line is given instead.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const auto line = trim_white_space(*it);
    if (line.empty() || line.starts_with("MDGW connected") || line.starts_with("Waiting")) continue;
    return std::string(line);
  }
  return std::nullopt;
}

std::optional<std::string_view> pick_error_line(std::string_view out) {
  std::optional<std::string_view> last;
  for (const auto line : output_lines(out)) {
    if (contains_any(ascii_lower(line), kErrorWords)) last = line;
  }
  return last;
}

std::string excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // The limit covers the text alone: the three-byte mark comes on top, so 1200 can give 1203
  // bytes.
  std::string out(text.substr(0, utf8_floor_boundary(text, limit)));
  out += "\xE2\x80\xA6";
  return out;
}

}  // namespace qm::mdgw
