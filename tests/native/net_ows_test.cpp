// Optional white space around header values: the plain rule for a value, and the one for a
// header line that still carries its line break.
#include <gtest/gtest.h>

#include <string_view>

#include "net/ows.h"

namespace qm::net {
namespace {

TEST(Ows, TrimsSpacesAndTabsAtBothEndsOnly) {
  struct Case {
    std::string_view text, plain, line;
  };
  const Case cases[] = {
      {" \tchat.v1 \t", "chat.v1", "chat.v1"},
      {"a b", "a b", "a b"},
      {"", "", ""},
      {" \t ", "", ""},
      {"value\r\n", "value\r\n", "value"},
      {"value \r \n\t", "value \r \n", "value"},  // a break among trailing spaces goes too
      {"\r\nvalue", "\r\nvalue", "\r\nvalue"},    // only the end loses line breaks
      {"v\x0B", "v\x0B", "v\x0B"},                // other control bytes are not OWS
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_ows(c.text), c.plain) << c.text;
    EXPECT_EQ(trim_ows_and_line_end(c.text), c.line) << c.text;
  }
}

}  // namespace
}  // namespace qm::net
