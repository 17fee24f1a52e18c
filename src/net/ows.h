#pragma once
// Optional white space (RFC 9110 OWS: spaces and horizontal tabs) around header values.
#include <string_view>

namespace qm::net {

// Without spaces and tabs at either end.
inline std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The same for a header line as it arrives: CR and LF also go from the end, in any mix
// with the spaces and tabs there.
inline std::string_view trim_ows_and_line_end(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace qm::net
