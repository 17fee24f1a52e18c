// One run of the relay diagnostic with every outcome, against a loopback relay and the
// fake pwsh; the readiness answer is injected here (its HTTP side is tested end to end).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/data_dir.h"
#include "base/json_text.h"
#include "fakes/fake_diag_pwsh.h"
#include "fakes/fake_diag_relay.h"
#include "mdgw_probe/relay_diagnostic.h"

namespace qm::mdgw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeRelay;

// The UTF-8 bytes of the em dash, the middle dot and the ellipsis, spelled out so that the
// expected texts do not depend on the encoding of the source.
const std::string kDash = "\xE2\x80\x94";
const std::string kDot = "\xC2\xB7";
const std::string kEllipsis = "\xE2\x80\xA6";

// Each test builds a setup, runs the diagnostic once or more and compares the whole record. The
// fake pwsh belongs to the fixture, so its script and its recorded start begin afresh with each
// test.
class RelayRun : public ::testing::Test {
 protected:
  void SetUp() override { pwsh_.export_env(); }

  // The injected functions capture the fixture, so a later change of `pwsh_present_` takes effect
  // in a setup already made, and the setup must not outlive the test. The readiness answer is
  // copied instead and stays as it was passed.
  RelayTestSetup setup(std::uint16_t relay_port, ReadinessOutcome ready = {}) {
    RelayTestSetup s;
    s.relay_host = "127.0.0.1";
    s.relay_port = relay_port;
    s.tcp_timeout = 500ms;
    s.find_pwsh = [this] { return pwsh_present_ ? std::optional<std::string>(pwsh_.pwsh().string()) : std::nullopt; };
    s.runtime_engine_dir = [this] { return pwsh_.engine().string(); };
    s.check_readiness = [ready] { return ready; };
    return s;
  }
  std::string label(std::uint16_t port) const { return "Mac relay ws://127.0.0.1:" + std::to_string(port) + " (not PSX MDGW)"; }
  // The record of a run that reached the relay and found pwsh but got no further. Tests change
  // only the fields they expect to differ, so a surprise in any other field still fails the
  // comparison.
  MacRelayTestResult base(std::uint16_t port) const {
    MacRelayTestResult r;
    r.tcp_ok = true;
    r.pwsh_present = true;
    r.relay_label = label(port);
    return r;
  }
  static void expect_record(const MacRelayTestResult& got, const MacRelayTestResult& want) {
    // Comparing the written JSON covers every field the writer prints in one check, and a failure
    // shows both records in full.
    EXPECT_EQ(write_mac_relay_test_result(got), write_mac_relay_test_result(want));
  }

  fakes::FakePwsh pwsh_;
  bool pwsh_present_ = true;
};

// Optional fields that are not set are written as null, while empty strings stay `""`. The order
// is compared too, since the expected text is one exact string.
TEST_F(RelayRun, RecordKeysInFieldOrderWithNulls) {
  MacRelayTestResult r;
  r.summary = "s";
  r.relay_label = "l";
  EXPECT_EQ(write_mac_relay_test_result(r),
            R"({"tcpOk":false,"pwshPresent":false,"mdgwActionOk":false,"quoteLine":null,"error":null,)"
            R"("engineMdgwState":null,"engineReadyChecked":false,"summary":"s","stdoutExcerpt":"",)"
            R"("stderrExcerpt":"","relayLabel":"l"})");
}

TEST_F(RelayRun, UnreachableRelayStillReportsTheOtherChecks) {
  const auto port = fakes::refused_port();
  // The readiness answer still reaches the record although the TCP check failed, and pwsh is still
  // looked up. Only the script is not started.
  auto r = run_mac_relay_test({}, setup(port, {true, "logged_off"}));
  auto want = base(port);
  want.tcp_ok = false;
  want.engine_ready_checked = true;
  want.engine_mdgw_state = "logged_off";
  want.error = "TcpTestSucceeded False " + kDash + " " + os_error_text(ECONNREFUSED);
  want.summary = "TCP 127.0.0.1:" + std::to_string(port) + " failed " + kDash + " Mac relay unreachable";
  expect_record(r, want);
  EXPECT_FALSE(pwsh_.started());
}

TEST_F(RelayRun, PowerShellMissingAndScriptMissing) {
  FakeRelay relay(FakeRelay::Mode::accept);
  pwsh_present_ = false;
  // With the default readiness outcome the record keeps engineReadyChecked false and a null state,
  // as `base` has them.
  auto r = run_mac_relay_test({}, setup(relay.port()));
  auto want = base(relay.port());
  want.pwsh_present = false;
  want.error = "PowerShell 7 (pwsh) not found " + kDash + " install Microsoft.PowerShell via winget";
  want.summary = "TCP ok but pwsh missing " + kDash + " cannot run tgw-uat-client.ps1 -Action Mdgw";
  expect_record(r, want);

  pwsh_present_ = true;
  // A folder of the script's name does not count as the script.
  const auto other = pwsh_.root() / "other";
  fs::create_directories(other / "scripts" / "tgw-uat-client.ps1");
  // The second field of the request is the engine folder. It takes the place of the one from the
  // setup, whose script does exist.
  r = run_mac_relay_test({std::nullopt, other.string()}, setup(relay.port()));
  want = base(relay.port());
  want.error = "Script not found: " + (other / "scripts" / "tgw-uat-client.ps1").string() + " (set BRAMWEL_RUNTIME_ENGINE)";
  want.summary = "Bramwel-runtime-engine scripts missing";
  expect_record(r, want);
  EXPECT_FALSE(pwsh_.started());
}

TEST_F(RelayRun, PageGivenEngineFolderMustBeAbsolute) {
  FakeRelay relay(FakeRelay::Mode::accept);
  // The first path is the real engine folder with a space in front. It is refused, so a given path
  // is not trimmed into a valid one, and the error repeats it unchanged.
  for (const std::string& path : {" " + pwsh_.engine().string(), std::string("engine"), std::string("./x")}) {
    auto r = run_mac_relay_test({std::nullopt, path}, setup(relay.port()));
    EXPECT_EQ(r.error, "Engine folder must be an absolute local path: " + path);
    EXPECT_EQ(r.summary, "Bramwel-runtime-engine scripts missing");
  }
  // White space only counts as not given: the engine folder of the environment is used.
  pwsh_.play("MDGW connected\nOGDC: 1\n", "", 0);
  // The tab and space are longer than nothing but still count as blank, so the run falls back to
  // the setup's folder and succeeds with the default symbol.
  auto r = run_mac_relay_test({std::nullopt, " \t"}, setup(relay.port()));
  EXPECT_TRUE(r.mdgw_action_ok) << r.error.value_or("");
  // The recorded start shows what pwsh was really called with, which the result record does not
  // tell.
  EXPECT_EQ(pwsh_.recorded(), pwsh_.expected_start("OGDC"));
}

TEST_F(RelayRun, SuccessPassesTheNormalisedSymbolAndArguments) {
  FakeRelay relay(FakeRelay::Mode::accept);
  struct Case {
    std::optional<std::string> symbol;
    std::string passed;
  };
  // An absent or blank symbol becomes OGDC. Others are trimmed and put in upper case by Unicode
  // rules: the sharp s turns into two letters, so the six letters of the fourth name give the
  // seven of STRASSE.
  const Case cases[] = {{std::nullopt, "OGDC"},
                        {"", "OGDC"},
                        {" \t", "OGDC"},
                        {"  hbl ", "HBL"},
                        {"stra\xC3\x9F"
                         "e",
                         "STRASSE"}};
  // The quote is found on a line with spaces around it. quoteLine holds it trimmed, while the
  // excerpt keeps the output as printed.
  const std::string out = "MDGW connected\nWaiting\n  Symbol  Bid  Ask \n";
  for (const auto& c : cases) {
    // Clears the record of the previous pass, so the comparison at the end can only match a start
    // made in this one.
    pwsh_.forget_start();
    pwsh_.play(out, "WARNING: slow\n", 0);
    auto r = run_mac_relay_test({c.symbol, std::nullopt}, setup(relay.port(), {true, "LOGGED_ON"}));
    auto want = base(relay.port());
    want.mdgw_action_ok = true;
    want.quote_line = "Symbol  Bid  Ask";
    want.engine_ready_checked = true;
    want.engine_mdgw_state = "LOGGED_ON";  // only the exact "logged_on" spoils the test
    want.summary =
        "Mac relay reachable " + kDot + " MBP quote for " + c.passed + " " + kDot + " official PSX MDGW still not in engine";
    want.stdout_excerpt = out;
    want.stderr_excerpt = "WARNING: slow\n";
    expect_record(r, want);
    EXPECT_EQ(pwsh_.recorded(), pwsh_.expected_start(c.passed));
  }
}

TEST_F(RelayRun, SymbolThatWouldBecomeAnOptionIsNotPassed) {
  FakeRelay relay(FakeRelay::Mode::accept);
  // PowerShell takes an en dash for a parameter dash as well, so both forms are tried. A line feed
  // and a NUL are refused too; a NUL would end the argument early, leaving `OG`.
  for (const std::string& symbol : std::vector<std::string>{"-Action",
                                                            "\xE2\x80\x93"
                                                            "File",
                                                            "OG\nDC", std::string("OG\0DC", 5)}) {
    pwsh_.forget_start();
    auto r = run_mac_relay_test({symbol, std::nullopt}, setup(relay.port()));
    EXPECT_FALSE(r.mdgw_action_ok);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->starts_with("Symbol cannot be passed to the probe script: ")) << *r.error;
    EXPECT_EQ(r.summary, "Mac relay TCP ok " + kDot + " Mdgw action failed");
    // The refusal comes before the launch, so the symbol never reaches a command line.
    EXPECT_FALSE(pwsh_.started());
  }
}

TEST_F(RelayRun, SuccessWhileTheEngineIsLoggedOn) {
  FakeRelay relay(FakeRelay::Mode::accept);
  pwsh_.play("MDGW connected\nOGDC: 101 / 102\n", "", 0);
  auto r = run_mac_relay_test({}, setup(relay.port(), {true, "logged_on"}));
  // The script itself succeeded, so the quote line and the output are kept, but `mdgw_action_ok`
  // stays false as in `base`: the engine state overrules the good quote.
  auto want = base(relay.port());
  want.quote_line = "OGDC: 101 / 102";
  want.engine_ready_checked = true;
  want.engine_mdgw_state = "logged_on";
  want.error = "Engine /ready.mdgw became logged_on " + kDash + " wrong for Mac relay-only test";
  want.summary = "Mac relay quote ok but engine mdgw state check failed";
  want.stdout_excerpt = "MDGW connected\nOGDC: 101 / 102\n";
  expect_record(r, want);
}

// Shows the order in which the error text is chosen: the last line of stderr that is not blank,
// then a telling line of stdout, then the exit code.
TEST_F(RelayRun, FailedRunErrorChoice) {
  FakeRelay relay(FakeRelay::Mode::accept);
  struct Case {
    const char* name;
    std::string out, err;
    int exit_code;
    std::string error;
  };
  // In the third case stderr is only white space and does not count, so stdout is searched:
  // `throw: x` is passed over and `ERROR bad` is taken. In the fourth the exit code is 0, yet the
  // run fails, because the output says there is no fresh quote.
  const Case cases[] = {
      {"last line of stderr", "MDGW connected\n", "WARNING: x\nConnect-Mdgw: refused\n\n", 1, "Connect-Mdgw: refused"},
      {"stderr wins over stdout", "step failed\n", "boom", 2, "boom"},
      {"error line of stdout", "MDGW connected\nthrow: x\nERROR bad\nbye\n", " \n", 1, "ERROR bad"},
      {"no quote phrase with exit 0", "MDGW connected\nNo fresh MBP quote for OGDC\n", "", 0, "No fresh MBP quote for OGDC"},
      {"nothing named", "hello\n", "", 1, "Exit code 1"},
      {"highest exit status", "", "", 255, "Exit code 255"},
  };
  for (const auto& c : cases) {
    pwsh_.play(c.out, c.err, c.exit_code);
    // The engine reports logged_on here as well, but the error expected is the script's own: a
    // failed run is explained by its output before the engine state is considered.
    auto r = run_mac_relay_test({}, setup(relay.port(), {true, "logged_on"}));
    auto want = base(relay.port());
    want.engine_ready_checked = true;
    want.engine_mdgw_state = "logged_on";
    want.error = c.error;
    want.summary = "Mac relay TCP ok " + kDot + " Mdgw action failed";
    want.stdout_excerpt = c.out;
    want.stderr_excerpt = c.err;
    expect_record(r, want);
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST_F(RelayRun, SignalEndsTheRunWithANegativeExitCode) {
  FakeRelay relay(FakeRelay::Mode::accept);
  const auto killer = pwsh_.bin() / "pwsh-killed";
  // The shell sends the signal to itself, so the process started by the diagnostic dies of it.
  // SIGSEGV is 11 and is reported as -11, which no normal exit code can equal.
  std::ofstream(killer) << "#!/bin/sh\nkill -SEGV $$\n";
  ::chmod(killer.c_str(), 0755);
  auto s = setup(relay.port());
  s.find_pwsh = [killer] { return std::optional<std::string>(killer.string()); };
  auto r = run_mac_relay_test({}, s);
  EXPECT_EQ(r.error, "Exit code -11");
}

TEST_F(RelayRun, LongOutputIsCutInTheExcerptOnly) {
  FakeRelay relay(FakeRelay::Mode::accept);
  // The filler pushes the quote past the length of the excerpt. It must still be found, so the
  // search has to use the full output and not the cut text.
  const std::string filler(1500, 'x');
  const std::string out = "MDGW connected\n" + filler + "\nOGDC Bid 1 Ask 2\n";
  pwsh_.play(out + "\xFF\n", std::string(500, 'e'), 0);
  auto r = run_mac_relay_test({}, setup(relay.port()));
  EXPECT_TRUE(r.mdgw_action_ok);
  EXPECT_EQ(r.quote_line, "OGDC Bid 1 Ask 2");
  // The excerpt keeps 1200 characters: the 15 of the first line with its line feed, then 1185 of
  // the filler. stderr is cut sooner, at 400 of its 500. The ellipsis is added after the cut and
  // does not count towards it.
  EXPECT_EQ(r.stdout_excerpt, out.substr(0, 1200) + kEllipsis);
  EXPECT_EQ(r.stderr_excerpt, std::string(400, 'e') + kEllipsis);
}

TEST_F(RelayRun, LaunchFailureAndTimeLimit) {
  FakeRelay relay(FakeRelay::Mode::accept);
  auto s = setup(relay.port());
  const auto plain = pwsh_.bin() / "pwsh-not-executable";
  // Written without execute permission, so the file is found but starting it fails with EACCES.
  // That gives a launch error with its own summary, not a failed action.
  std::ofstream(plain) << "#!/bin/sh\n";
  s.find_pwsh = [plain] { return std::optional<std::string>(plain.string()); };
  auto r = run_mac_relay_test({}, s);
  auto want = base(relay.port());
  want.error = "Failed to launch pwsh: " + os_error_text(EACCES);
  want.summary = "pwsh launch failed";
  expect_record(r, want);

  const auto hang = pwsh_.bin() / "pwsh-hang";
  // `exec` replaces the shell with sleep, so stopping the started process stops the sleep too, and
  // no child is left holding the output pipe open.
  std::ofstream(hang) << "#!/bin/sh\necho 'MDGW connected'\nexec sleep 60\n";
  ::chmod(hang.c_str(), 0755);
  s.find_pwsh = [hang] { return std::optional<std::string>(hang.string()); };
  // The limit of 400 ms appears in the error as 0.4 s. The line printed before the stop must
  // survive in the excerpt.
  s.script_time_limit = 400ms;
  r = run_mac_relay_test({}, s);
  want = base(relay.port());
  want.error = "pwsh did not finish within 0.4 s and was stopped";
  want.summary = "Mac relay TCP ok " + kDot + " Mdgw action failed";
  want.stdout_excerpt = "MDGW connected\n";
  expect_record(r, want);
}

// Within the 2xx range the state comes from the body; for other codes it is the status line as
// text and the body is ignored, as the 503 case with a valid body shows.
TEST(ReadinessAnswer, StateFromStatusAndBody) {
  struct Case {
    int status;
    std::optional<std::string> body;
    std::optional<std::string> state;
  };
  // An empty state string is kept as an empty string, whereas a number, a null, a wrong shape or
  // unreadable JSON gives no state.
  const Case cases[] = {
      {200, R"({"mdgw":{"state":"logged_on"}})", "logged_on"},
      {204, R"({"mdgw":{"state":""}})", ""},
      {200, R"({"mdgw":{"state":3}})", std::nullopt},
      {200, R"({"mdgw":{"state":null}})", std::nullopt},
      {200, R"({"mdgw":"logged_on"})", std::nullopt},
      {200, R"([{"mdgw":{"state":"x"}}])", std::nullopt},
      {200, "not json", std::nullopt},
      {200, std::nullopt, std::nullopt},
      {503, R"({"mdgw":{"state":"logged_on"}})", "HTTP 503 Service Unavailable"},
      {404, std::nullopt, "HTTP 404 Not Found"},
      {302, std::nullopt, "HTTP 302 Found"},
      {599, std::nullopt, "HTTP 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    const auto got = readiness_from_answer(c.status, c.body);
    // An HTTP answer of any tested kind counts as answered, even when no state can be read from
    // it, so the two fields have to be looked at separately.
    EXPECT_TRUE(got.answered);
    EXPECT_EQ(got.state, c.state) << c.status << " " << c.body.value_or("(none)");
  }
}

}  // namespace
}  // namespace qm::mdgw
