// Both diagnostics end to end through quillmoor-invoke: the relay diagnostic against a
// loopback relay on its fixed port, the fake pwsh first on PATH and a loopback /ready
// server; the stock-list fetch against a fake service.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/data_dir.h"
#include "base/json_text.h"
#include "composition/commands.h"
#include "composition/services.h"
#include "fakes/fake_diag_ports.h"
#include "fakes/fake_diag_pwsh.h"
#include "fakes/fake_diag_relay.h"
#include "fakes/http_server.h"
#include "mdgw_probe/child_process.h"
#include "mdgw_probe/relay_diagnostic.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeRelay;
using fakes::HttpServer;
using fakes::Reply;

const std::string kDash = "\xE2\x80\x94";
const std::string kDot = "\xC2\xB7";

struct Answer {
  int exit_code;
  std::string out, err;
};

// Runs the invoker with exactly these variables (no proxies, no ProgramFiles).
Answer invoke(const std::vector<std::string>& env, const std::vector<std::string>& call) {
  mdgw::ChildRequest req;
  req.program = "/usr/bin/env";
  // With -i, env starts from an empty environment. It then takes VAR=value arguments up to the
  // first one without an equals sign, which is the program to run, so the variables must come
  // before the invoker's path and the call after it.
  req.args = {"-i"};
  for (const auto& e : env) req.args.push_back(e);
  req.args.push_back(QM_INVOKE_PATH);
  for (const auto& c : call) req.args.push_back(c);
  req.working_dir = "/";
  req.time_limit = 60s;
  auto r = mdgw::run_child(req);
  // A child that could not be run gives exit code -1 and puts the reason in err, so a test
  // expecting 0 or 1 fails instead of reading an empty answer.
  if (!r) return {-1, "", r.error()};
  return {r->exit_code, r->out, r->err};
}

class RelayInvoke : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on to
    // reach a relay outside loopback or to start an installed pwsh.
    ASSERT_EQ(mdgw::relay_host(), "127.0.0.1") << "these tests stand in for the relay on loopback";
    ASSERT_FALSE(fs::exists("/opt/microsoft/powershell/7/pwsh")) << "a real pwsh would be found first";
    env_ = pwsh_.env();
    env_.push_back("PATH=" + pwsh_.bin().string() + ":/usr/bin:/bin");
    env_.push_back("APPDATA=" + pwsh_.root().string());
    // The path is padded with two spaces and a newline on purpose: runs that pass no
    // runtimeEnginePath get it with this whitespace around it.
    env_.push_back("BRAMWEL_RUNTIME_ENGINE=  " + pwsh_.engine().string() + "\n");
  }
  // For calls that must resolve. It uses EXPECT because ASSERT needs a function returning void,
  // and on unreadable output it records the failure with both streams and hands back an empty
  // Json.
  Json run(const std::string& args_json) {
    const auto a = invoke(env_, {"mdgw_mac_relay_test", args_json});
    EXPECT_EQ(a.exit_code, 0) << a.err;
    auto parsed = parse_json(a.out);
    EXPECT_TRUE(parsed) << a.out << a.err;
    return parsed ? *parsed : Json();
  }
  static std::string relay() { return "127.0.0.1:19090"; }

  // Declared first, so it is constructed before the other members and destroyed after them. It
  // also outlives the servers that test bodies open on the fixed ports, kRelayPort and 8080.
  fakes::FixedPortLock lock_;
  fakes::FakePwsh pwsh_;
  std::vector<std::string> env_;
};

TEST_F(RelayInvoke, FullSuccessRecordAndHowTheScriptWasStarted) {
  FakeRelay relay(FakeRelay::Mode::accept, mdgw::kRelayPort);
  HttpServer ready([](const fakes::RecordedRequest&) { return Reply::json(200, R"({"mdgw":{"state":"logged_off"}})"); },
                   std::nullopt, 8080);
  pwsh_.play("MDGW connected\nWaiting for MBP\nSymbol Bid Ask\nhbl 10 11\n", "", 0);
  // The symbol is lower case with spaces around it, yet the summary and the script's start must
  // both show HBL. The undeclared key must not cause a rejection.
  const auto a = invoke(env_, {"mdgw_mac_relay_test", R"({"symbol":" hbl ","ignored":1})"});
  ASSERT_EQ(a.exit_code, 0) << a.err;
  // Comparing the raw text also pins the key order, the escaping and the final newline, which a
  // parsed comparison would miss. The script prints four lines, and the quote line is the third,
  // "Symbol Bid Ask", not the later "hbl 10 11".
  EXPECT_EQ(a.out,
            "{\"tcpOk\":true,\"pwshPresent\":true,\"mdgwActionOk\":true,\"quoteLine\":\"Symbol Bid Ask\","
            "\"error\":null,\"engineMdgwState\":\"logged_off\",\"engineReadyChecked\":true,"
            "\"summary\":\"Mac relay reachable " +
                kDot + " MBP quote for HBL " + kDot +
                " official PSX MDGW still not in engine\","
                "\"stdoutExcerpt\":\"MDGW connected\\nWaiting for MBP\\nSymbol Bid Ask\\nhbl 10 11\\n\","
                "\"stderrExcerpt\":\"\",\"relayLabel\":\"Mac relay ws://127.0.0.1:19090 (not PSX MDGW)\"}\n");
  EXPECT_EQ(pwsh_.recorded(), pwsh_.expected_start("HBL"));
  EXPECT_EQ(relay.accepted(), 1);

  // The readiness GET carries nothing of the OMS session.
  const auto reqs = ready.requests();
  // Fatal, because the checks below index reqs[0].
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/ready");
  for (const char* h : {"Cookie", "x-csrf-token", "X-Requested-With", "Origin", "Authorization"}) {
    EXPECT_EQ(reqs[0].count(h), 0u) << h;
  }
}

// No FakeRelay is opened here, so the connection to the relay port is refused. The script must
// then stay unstarted, but the engine is still asked and the call still resolves with a full
// record.
TEST_F(RelayInvoke, RefusedRelayAndAnErrorStatusFromTheEngine) {
  HttpServer ready([](const fakes::RecordedRequest&) { return Reply::json(503, R"({"mdgw":{"state":"logged_on"}})"); },
                   std::nullopt, 8080);
  const auto r = run("{}");
  EXPECT_EQ(r["tcpOk"], false);
  EXPECT_EQ(r["pwshPresent"], true);
  EXPECT_EQ(r["error"], "TcpTestSucceeded False " + kDash + " " + os_error_text(ECONNREFUSED));
  EXPECT_EQ(r["summary"], "TCP " + relay() + " failed " + kDash + " Mac relay unreachable");
  EXPECT_EQ(r["engineReadyChecked"], true);
  // An error status takes the place of the state: the body says logged_on, but with a 503 that
  // must not be reported.
  EXPECT_EQ(r["engineMdgwState"], "HTTP 503 Service Unavailable");
  EXPECT_EQ(r["quoteLine"], nullptr);
  EXPECT_EQ(r["stdoutExcerpt"], "");
  EXPECT_FALSE(pwsh_.started());
}

TEST_F(RelayInvoke, SilentRelayAndSilentEngineStillAnswer) {
  FakeRelay relay(FakeRelay::Mode::silent, mdgw::kRelayPort);
  auto gate = std::make_shared<fakes::Gate>();  // never opened: /ready gets no answer
  HttpServer ready(
      [gate](const fakes::RecordedRequest&) {
        Reply r = Reply::json(200, R"({"mdgw":{"state":"x"}})");
        r.hold = gate;
        return r;
      },
      std::nullopt, 8080);
  const auto started = std::chrono::steady_clock::now();
  // An explicit null for either argument is accepted and does not reject the call.
  const auto r = run("{\"symbol\":null,\"runtimeEnginePath\":null}");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r["tcpOk"], false);
  EXPECT_EQ(r["error"], "TcpTestSucceeded False " + kDash + " connection timed out");
  EXPECT_EQ(r["engineReadyChecked"], false);
  EXPECT_EQ(r["engineMdgwState"], nullptr);
  // The lower bound shows that the two waits add up, since waiting for both at once would end
  // after about 8 s. The upper bound leaves 9 s for process start and a slow machine.
  EXPECT_GE(took, 11s);  // 8 s for the relay, then 3 s for the engine
  EXPECT_LT(took, 20s);
}

TEST_F(RelayInvoke, NoEngineAndAFailedScript) {
  FakeRelay relay(FakeRelay::Mode::accept, mdgw::kRelayPort);
  // Of these stderr lines, the error must be "Connect-Relay: timed out", passing over the warning
  // before it and the blank line after it, while stderrExcerpt keeps the whole text.
  pwsh_.play("MDGW connected\n", "WARNING: late\nConnect-Relay: timed out\n\n", 1);
  const auto r = run(R"({"runtimeEnginePath":")" + pwsh_.engine().string() + R"("})");
  EXPECT_EQ(r["tcpOk"], true);
  // Nothing listens on 8080 in this test, so the engine counts as not checked and its state stays
  // null.
  EXPECT_EQ(r["engineReadyChecked"], false);
  EXPECT_EQ(r["engineMdgwState"], nullptr);
  EXPECT_EQ(r["mdgwActionOk"], false);
  EXPECT_EQ(r["error"], "Connect-Relay: timed out");
  EXPECT_EQ(r["summary"], "Mac relay TCP ok " + kDot + " Mdgw action failed");
  EXPECT_EQ(r["stderrExcerpt"], "WARNING: late\nConnect-Relay: timed out\n\n");
  // The call names no symbol, so the script is started with the default, OGDC.
  EXPECT_EQ(pwsh_.recorded(), pwsh_.expected_start("OGDC"));
}

TEST_F(RelayInvoke, EngineAnswerThatIsNotJson) {
  FakeRelay relay(FakeRelay::Mode::accept, mdgw::kRelayPort);
  HttpServer ready([](const fakes::RecordedRequest&) { return Reply::text(200, "ready"); }, std::nullopt, 8080);
  pwsh_.play("MDGW connected\nOGDC: 1\n", "", 0);
  const auto r = run("{}");
  // Any answer counts as checked, even one that can't be parsed; only the state is null. That
  // separates this case from an engine that gave no answer, where engineReadyChecked is false.
  EXPECT_EQ(r["engineReadyChecked"], true);
  EXPECT_EQ(r["engineMdgwState"], nullptr);
  EXPECT_EQ(r["mdgwActionOk"], true);
  EXPECT_EQ(r["quoteLine"], "OGDC: 1");
}

TEST_F(RelayInvoke, WrongArgumentTypesReject) {
  struct Case {
    std::string args, error;
  };
  // In the second case the symbol is valid, so the failure has to come from the next argument. A
  // rejection goes to stderr with exit code 1, unlike a failed diagnostic, which resolves with
  // exit code 0.
  const Case cases[] = {
      {R"({"symbol":5})",
       "invalid args `symbol` for command `mdgw_mac_relay_test`: invalid type: integer `5`, expected a string"},
      {R"({"symbol":"A","runtimeEnginePath":true})",
       "invalid args `runtimeEnginePath` for command `mdgw_mac_relay_test`: invalid type: boolean `true`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    const auto a = invoke(env_, {"mdgw_mac_relay_test", c.args});
    EXPECT_EQ(a.exit_code, 1);
    EXPECT_EQ(a.err, c.error + "\n");
  }
  EXPECT_FALSE(pwsh_.started());
}

// Records the order in which calls were answered.
class OrderLog {
 public:
  void add(std::string what) {
    std::lock_guard lock(mutex_);
    order_.push_back(std::move(what));
    cv_.notify_all();
  }
  // Returns false if fewer than n answers came within the limit. The predicate is checked before
  // sleeping, so answers logged before this call are counted too.
  bool wait_for(std::size_t n, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return order_.size() >= n; });
  }
  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can compare it while workers may still be
    // adding.
    return order_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> order_;
};

class LoggedReply final : public ReplyChannel {
 public:
  LoggedReply(OrderLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void resolve(std::string) override { log_.add(name_); }
  // The text is logged with the name, so an unexpected rejection shows up in the order comparison
  // along with its reason.
  void reject(std::string text) override { log_.add(name_ + " rejected: " + text); }

 private:
  OrderLog& log_;
  std::string name_;
};

class NoEvents final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

TEST_F(RelayInvoke, BlockedRelayTestsDoNotStarveOtherCommandsOnTwoWorkers) {
  FakeRelay relay(FakeRelay::Mode::silent, mdgw::kRelayPort);
  HttpServer service([](const fakes::RecordedRequest&) { return Reply::json(200, R"({"data":[]})"); });
  // The dispatcher runs inside this process, not in a child, so the variables are set here, before
  // the services are registered. The proxy variables are cleared to keep the loopback requests
  // direct.
  setenv("APPDATA", pwsh_.root().c_str(), 1);
  setenv("PSX_API_BASE", service.base_url().c_str(), 1);
  for (const char* p : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) unsetenv(p);
  Registry registry;
  ASSERT_TRUE(register_services(registry));
  Runtime runtime(2);
  Dispatcher dispatcher(command_table(), {registry, std::make_shared<NoEvents>(), runtime});
  OrderLog log;
  // Three relay tests against two workers: if each held a worker while the relay stays silent, the
  // stock fetch queued after them could not be answered first.
  for (int i = 0; i < 3; ++i) {
    dispatcher.handle("mdgw_mac_relay_test", Payload{}, Responder(std::make_shared<LoggedReply>(log, "relay")));
  }
  dispatcher.handle("psx_stocks_fetch", Payload{}, Responder(std::make_shared<LoggedReply>(log, "stocks")));
  ASSERT_TRUE(log.wait_for(4, 30s));
  EXPECT_EQ(log.order(), (std::vector<std::string>{"stocks", "relay", "relay", "relay"}));
  // Later tests in this process must not inherit the address of a server that is about to close.
  unsetenv("PSX_API_BASE");
}

TEST(PsxInvoke, FetchThroughTheCommand) {
  HttpServer service([](const fakes::RecordedRequest&) {
    return Reply::json(200, R"({"data":[{"symbol":"ogdc","high":3,"low":2},{"nosymbol":1}],"source":"fake"})");
  });
  // The base has a leading space, two trailing slashes and a trailing space, and the request must
  // still reach the service.
  const std::vector<std::string> env = {"PSX_API_BASE= " + service.base_url() + "// ", "PSX_API_KEY=k-1", "APPDATA=/tmp"};
  auto a = invoke(env, {"psx_stocks_fetch", R"({"marketCode":" \treg "})"});
  EXPECT_EQ(a.exit_code, 0) << a.err;
  // The entry without a symbol is dropped, leaving a count of 1. The average is derived from high
  // and low, (3 + 2) / 2 = 2.5, and both the market code and the symbol come out trimmed or
  // upper-cased as needed.
  EXPECT_EQ(a.out, R"({"ok":true,"count":1,"ticks":[{"average":2.5,"high":3,"low":2,"marketCode":"REG","symbol":"OGDC"}],)"
                   R"("symbols":["OGDC"],"error":null,"source":"fake"})"
                   "\n");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].header("X-API-Key"), "k-1");

  a = invoke(env, {"psx_stocks_fetch", R"({"marketCode":false})"});
  EXPECT_EQ(a.exit_code, 1);
  EXPECT_EQ(a.err,
            "invalid args `marketCode` for command `psx_stocks_fetch`: invalid type: boolean `false`, expected a "
            "string\n");
  // Still one request, the one from the first call: the bad argument was rejected before anything
  // was sent.
  EXPECT_EQ(service.requests().size(), 1u);

  // Nothing listening: the record says so, the call still resolves.
  const auto port = fakes::refused_port();
  a = invoke({"PSX_API_BASE=http://127.0.0.1:" + std::to_string(port), "APPDATA=/tmp"}, {"psx_stocks_fetch", "{}"});
  EXPECT_EQ(a.exit_code, 0) << a.err;
  EXPECT_EQ(a.out,
            "{\"ok\":false,\"count\":0,\"ticks\":[],\"symbols\":[],\"error\":\"PSX API request failed: "
            "error sending request for url (http://127.0.0.1:" +
                std::to_string(port) + "/api/v1/stocks)\",\"source\":\"psx-api\"}\n");
}

}  // namespace
}  // namespace qm
