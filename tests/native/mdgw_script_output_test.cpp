// What the relay diagnostic reads out of the probe script's output.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mdgw_probe/script_output.h"

namespace qm::mdgw {
namespace {

// A run counts as good when the exit code is 0, stdout holds the mark "MDGW connected" in exactly
// that case, and no failure phrase turns up in either stream. The mark may sit inside a longer
// line, and failure phrases are matched in any case.
TEST(MdgwVerdict, Table) {
  struct Case {
    const char* name;
    int exit_code;
    std::string out, err;
    bool ok;
  };
  // The streams are searched one at a time: "no fresh" at the end of stdout and "mbp quote" in
  // stderr do not add up to the phrase, so that row still passes.
  const Case cases[] = {
      {"success", 0, "MDGW connected\nOGDC bid 1 ask 2\n", "", true},
      {"non-zero exit", 1, "MDGW connected\n", "", false},
      {"signal", -9, "MDGW connected\n", "", false},
      {"mark in lower case", 0, "mdgw connected\n", "", false},
      {"mark with capital C", 0, "MDGW Connected\n", "", false},
      {"mark only in stderr", 0, "", "MDGW connected", false},
      {"no fresh quote in stderr, capitals", 0, "MDGW connected", "NO FRESH MBP QUOTE", false},
      {"plural still counts", 0, "MDGW connected\nno fresh mbp quotes", "", false},
      {"requires pwsh mixed case", 0, "MDGW connected", "This Requires PowerShell 7", false},
      {"no matching depth in stdout", 0, "MDGW connected\nno matching market-depth", "", false},
      {"harmless warnings", 0, "MDGW connected", "WARNING: slow\nWARNING: retry", true},
      {"mark split across streams", 0, "MDGW connected\nno fresh", "mbp quote", true},
      {"mark inside a longer line", 0, "xxMDGW connectedyy", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mdgw_action_ok(c.exit_code, c.out, c.err), c.ok) << c.name;
}

// The failure phrases are looked for in the whole output first, so one below a good quote row
// still gives nullopt. After that, a line that looks like a quote is preferred, and a fallback
// takes a remaining line that is neither blank nor progress.
TEST(MdgwQuoteLine, Table) {
  struct Case {
    const char* name;
    std::string out;
    std::optional<std::string> line;
  };
  // Lines are trimmed before the tests and in the result, but inner spaces stay. In "fallback
  // finds nothing", "  Waiting 2" becomes "Waiting 2" and is skipped by its prefix, and the blank
  // lines drop out, which leaves nullopt. The prefixes are case-sensitive, so "waiting" is
  // returned.
  const Case cases[] = {
      {"quote table row", "MDGW connected\n  Symbol  Bid  Ask  \n", "Symbol  Bid  Ask"},
      {"offer spelt with capital", "Symbol bid Offer\n", "Symbol bid Offer"},
      {"first passing line wins", "MDGW connected\nOGDC: 101.5\nSymbol Bid Ask\n", "OGDC: 101.5"},
      {"no quote phrase anywhere, even below", "Symbol Bid Ask\nNo Fresh MBP Quote\n", std::nullopt},
      {"no matching depth phrase", "OGDC Bid 1\nNO MATCHING MARKET-DEPTH", std::nullopt},
      {"capitals only fail the table test", "MDGW connected\nSYMBOL BID ASK\nWaiting\n", "SYMBOL BID ASK"},
      {"lower-case offer fails the table test", "Symbol Bid offer\nMDGW connected\n", "Symbol Bid offer"},
      {"REG inside a word with colon", "MDGW connected\nREGULAR: open\nlast words\n", "REGULAR: open"},
      {"OGDC with prices only passes nothing", "OGDC 101 102\nMDGW connected\nWaiting\n", "OGDC 101 102"},
      {"other symbol falls to the fallback", "MDGW connected\nHBL Bid 1 Ask 2\nWaiting for more\n", "HBL Bid 1 Ask 2"},
      {"fallback skips progress lines", "MDGW connected\nWaiting\ndone\n", "done"},
      {"fallback finds nothing", "MDGW connected\n  Waiting 2\n\n   \n", std::nullopt},
      {"prefix test after trimming", "   MDGW connected ok\n", std::nullopt},
      {"prefix elsewhere is not skipped", "ok MDGW connected\n", "ok MDGW connected"},
      {"lower-case waiting is not skipped", "waiting\n", "waiting"},
      {"crlf lines", "MDGW connected\r\nOGDC: 1\r\n", "OGDC: 1"},
      {"empty", "", std::nullopt},
      {"blank lines only", "\n \n\t\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_quote_line(c.out), c.line) << c.name;
}

// Unlike the quote line, the error line is the last match and comes back untrimmed. Words count
// inside other words too: "Unfailed attempt" names a failure.
TEST(MdgwErrorLine, Table) {
  struct Case {
    const char* name;
    std::string out;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"last naming line wins", "throw here\nstep\nERROR: bad thing\nbye\n", "ERROR: bad thing"},
      {"spaces kept", "  failed to connect  \nok\n", "  failed to connect  "},
      {"crlf removed", "x failed\r\nok\r\n", "x failed"},
      {"bare trailing cr kept", "ok\nx failed\r", "x failed\r"},
      {"inside words", "Unfailed attempt\n", "Unfailed attempt"},
      {"THROW in capitals", "ThRoW\n", "ThRoW"},
      {"no fresh mbp", "No Fresh MBP data\n", "No Fresh MBP data"},
      {"non-ASCII letters are not lowered", "\xC3\x89RROR\n", std::nullopt},
      {"nothing names a failure", "all good\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = pick_error_line(c.out);
    // The result is copied into the table's own optional type, so that a missing line stays
    // nullopt and cannot pass for an empty one.
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.line) << c.name;
  }
}

TEST(MdgwOutputLines, LineRules) {
  using V = std::vector<std::string_view>;
  // Empty text has no lines at all, not one empty line.
  EXPECT_EQ(output_lines(""), V{});
  EXPECT_EQ(output_lines("a\n"), V{"a"});
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(output_lines("a\n\nb"), (V{"a", "", "b"}));
  // A carriage return is dropped only when a newline follows it, so the one after "b" stays in the
  // line.
  EXPECT_EQ(output_lines("a\r\nb\r"), (V{"a", "b\r"}));
  EXPECT_EQ(output_lines("a\rb\n"), V{"a\rb"});
}

}  // namespace
}  // namespace qm::mdgw
