// The WebSocket client against an independent server implementation (the npm "ws"
// package, installed by `npm ci` in tests/interop).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pmex_ws/pmex_market_ws.h"
#include "streams_support.h"
#include "trading_ws/trading_ws.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::expect_sequence;

// Built from the path of this source file: up from tests/native to tests, then into interop. The
// source tree must therefore still be there when the test runs.
const std::filesystem::path kInterop = std::filesystem::path(__FILE__).parent_path().parent_path() / "interop";

// The node server as a child: its port from the first line of its output; closing its
// standard input ends it.
class NodeWsServer {
 public:
  // On failure the constructor does not throw but leaves the port at 0, which the tests check
  // before they connect.
  explicit NodeWsServer(std::vector<std::string> extra_env = {}) {
    int in[2], out[2];
    // With O_CLOEXEC the child keeps just the two ends copied onto its standard streams. If it
    // inherited the writing end of its own input, closing ours would never reach it as an end of
    // file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = (kInterop / "ws_server.js").string();
    char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), nullptr};
    std::vector<std::string> env(extra_env);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers are taken once env is complete; adding a string later could move the others and
    // leave these dangling.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    // Blocks until the server prints its line or exits. The exit is seen as an end of file because
    // our copy of the writing end was closed above.
    char c;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (!line.empty()) port_ = std::stoi(line);
  }
  ~NodeWsServer() {
    if (stdin_ >= 0) ::close(stdin_);
    // The test for a positive pid matters: kill with -1 would signal every process this user may
    // signal. The wait afterwards keeps the child from staying behind as a zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string http_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string https_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// Waits at most 10 seconds and returns the final state, so the caller decides whether a timeout is
// a failure.
bool wait_finished(const TaskHandle& h) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!h.finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return h.finished();
}

class StreamsInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running. The server is a member, so its launch
    // has been tried before this check.
    if (!std::filesystem::exists(kInterop / "node_modules" / "ws")) {
      GTEST_SKIP() << "run `npm ci` in " << kInterop.string();
    }
    ASSERT_GT(server_.port(), 0) << "the node server did not start";
  }
  // Declared before the runtime and so destroyed after it: the server is still there while the
  // runtime shuts down.
  NodeWsServer server_;
  Runtime rt_{2};
};

TEST_F(StreamsInterop, TradingStream) {
  auto log = std::make_shared<EventLog>();
  auto plan = plan_trading_ws(server_.http_url(), std::nullopt, 3, "bramwel_session=s; bramwel_csrf=c");
  ASSERT_TRUE(plan);
  auto handle = start_trading_ws(rt_, log, *plan);
  ASSERT_TRUE(wait_finished(handle));
  expect_sequence(log->payloads(kTradingEvent),
                  {R"({"anonymous":false,"status":"connecting","type":"WS_STATUS"})", R"({"status":"open","type":"WS_STATUS"})",
                   R"({"orders":[],"seen":{"cookie":"bramwel_session=s; bramwel_csrf=c","extensions":null,"origin":")" +
                       server_.http_url() + R"(","userAgent":null},"type":"snapshot"})",
                   R"({"payload":"interop-ping","type":"pong-seen"})", R"({"raw":"not json at all","type":"raw"})",
                   R"({"status":"closed","type":"WS_STATUS"})"});
}

TEST_F(StreamsInterop, PmexMarketStream) {
  auto log = std::make_shared<EventLog>();
  // " SILVER " is sent trimmed, and the interval of 0.5 goes into the query; where none is given,
  // the TLS test expects 0.2.
  auto plan = plan_pmex_market(server_.http_url() + "/pmex", "interop-token", {"GOLD", " SILVER "}, 0.5);
  ASSERT_TRUE(plan);
  auto handle = start_pmex_market_ws(rt_, log, *plan);
  ASSERT_TRUE(wait_finished(handle));
  expect_sequence(
      log->payloads(kPmexMarketEvent),
      {R"({"status":"connecting","symbols":2,"type":"WS_STATUS"})", R"({"status":"open","type":"WS_STATUS"})",
       R"({"binary":false,"protocol":"pmex-session","query":"interval=0.5","request":{"action":"replace","symbols":["GOLD","SILVER"]},"type":"subscribed"})",
       R"({"reason":"done","status":"closed","type":"WS_STATUS"})"});

  // The same server refuses a session it does not know: no subprotocol is selected.
  auto refused_log = std::make_shared<EventLog>();
  auto refused = start_pmex_market_ws(rt_, refused_log,
                                      *plan_pmex_market(server_.http_url() + "/pmex", "other-token", {"GOLD"}, std::nullopt));
  ASSERT_TRUE(wait_finished(refused));
  // The handshake fails on the missing subprotocol, so "open" is never published.
  expect_sequence(
      refused_log->payloads(kPmexMarketEvent),
      {R"({"status":"connecting","symbols":1,"type":"WS_STATUS"})",
       R"({"error":"PMEX WebSocket connection failed: the server selected none of the offered subprotocols","status":"error","type":"WS_STATUS"})"});
}

// A throw-away CA and a server certificate for 127.0.0.1 signed by it.
struct TestPki {
  std::filesystem::path dir;
  bool ok = false;
  TestPki() {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() / ("qm-ws-pki-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    const std::string script =
        "cd '" + d +
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=qm-test-ca "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1";
    ok = std::system(script.c_str()) == 0;
  }
  ~TestPki() {
    // With an error code the removal does not throw, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string ca_pem() const {
    std::ifstream in(dir / "ca.pem");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// One server meets three clients: one that trusts the test CA, one that takes a burst over TLS,
// and one that has just the built-in roots.
TEST(StreamsInteropTls, SecureStreamVerifiesTheServer) {
  if (!std::filesystem::exists(kInterop / "node_modules" / "ws")) GTEST_SKIP() << "run `npm ci` in " << kInterop.string();
  // Declared before the server, so the certificate files outlive the process that was started with
  // their paths.
  TestPki pki;
  ASSERT_TRUE(pki.ok) << "openssl could not make the test certificates";
  NodeWsServer server({"QM_TLS_CERT=" + (pki.dir / "server.pem").string(), "QM_TLS_KEY=" + (pki.dir / "server.key").string()});
  ASSERT_GT(server.port(), 0);
  Runtime rt(2);

  auto log = std::make_shared<EventLog>();
  auto plan = plan_pmex_market(server.https_url() + "/pmex", "interop-token", {"GOLD"}, std::nullopt).value();
  EXPECT_TRUE(plan.url.starts_with("wss://127.0.0.1:"));
  plan.ca_pem = pki.ca_pem();
  auto handle = start_pmex_market_ws(rt, log, plan);
  ASSERT_TRUE(wait_finished(handle));
  expect_sequence(
      log->payloads(kPmexMarketEvent),
      {R"({"status":"connecting","symbols":1,"type":"WS_STATUS"})", R"({"status":"open","type":"WS_STATUS"})",
       R"({"binary":false,"protocol":"pmex-session","query":"interval=0.2","request":{"action":"replace","symbols":["GOLD"]},"type":"subscribed"})",
       R"({"reason":"done","status":"closed","type":"WS_STATUS"})"});

  // A burst and then silence: every tick goes over without waiting for more.
  auto burst_log = std::make_shared<EventLog>();
  auto burst_plan = plan_pmex_market(server.https_url() + "/pmex", "interop-token", {"BURST"}, std::nullopt).value();
  burst_plan.ca_pem = pki.ca_pem();
  auto burst = start_pmex_market_ws(rt, burst_log, burst_plan);
  const std::string pad(200, 'x');
  // 299 is the last tick, and nothing follows it. A client that waited for the socket alone could
  // leave ticks lying already decrypted in the TLS layer.
  ASSERT_TRUE(burst_log->wait_for(R"({"n":299,)")) << "ticks held back";
  const auto ticks = burst_log->payloads(kPmexMarketEvent);
  // Two statuses and 300 ticks, with no "closed", since the server stays connected; tick n is
  // therefore entry n + 2.
  ASSERT_EQ(ticks.size(), 302u);
  for (int n = 0; n < 300; ++n) ASSERT_EQ(ticks[n + 2], R"({"n":)" + std::to_string(n) + R"(,"pad":")" + pad + "\"}");
  burst.abort();

  // Against the built-in roots the same server is not trusted.
  auto untrusted_log = std::make_shared<EventLog>();
  plan.ca_pem.reset();
  auto untrusted = start_pmex_market_ws(rt, untrusted_log, plan);
  ASSERT_TRUE(wait_finished(untrusted));
  // There must be no "open": the certificate is rejected before the WebSocket handshake. The
  // expected text breaks off where the detailed reason would follow.
  expect_sequence(untrusted_log->payloads(kPmexMarketEvent),
                  {R"({"status":"connecting","symbols":1,"type":"WS_STATUS"})",
                   "~{\"error\":\"PMEX WebSocket connection failed: certificate verify failed"});
}

}  // namespace
}  // namespace qm
