// A flooding stream through the headless runner: every frame reaches the listener in
// order, and nothing follows the stop's answer.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/json_text.h"
#include "base/runtime.h"
#include "fakes/fake_pmex_gateway.h"
#include "fakes/fake_ws_server.h"
#include "fakes/http_server.h"

extern char** environ;

namespace qm {
namespace {

using namespace std::chrono_literals;

// Runs the program at QM_INVOKE_PATH as a child process and talks to it over two pipes: a JSON
// request per line into its standard input, a JSON answer or event per line from its standard
// output. It owns both pipe ends, the process and the temporary directory, so a copy would release
// them twice.
class Invoke {
 public:
  Invoke() {
    dir_ = std::filesystem::temp_directory_path() / ("qm-invoke-streams-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited in[1],
    // it would hold its own input open and not see the end after close_input(). The copies that
    // dup2 makes on 0 and 1 do survive the exec.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      // The inherited APPDATA is dropped so that the entry added below is the sole one; with two
      // entries, which one a lookup finds would depend on their order.
      if (!std::string_view(*e).starts_with("APPDATA=")) env.emplace_back(*e);
    }
    env.push_back("APPDATA=" + dir_.string());
    std::vector<char*> envp;
    // These pointers lead into the strings of `env`, so it must be complete first: a later
    // push_back could move the strings and leave the pointers dangling.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QM_INVOKE_PATH), const_cast<char*>("--linger"), const_cast<char*>("300"), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, QM_INVOKE_PATH, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // With the child's ends closed in the parent, the child holds the write end of its output, and
    // its exit shows up as end of file in line().
    in_ = in[1];
    out_ = out[0];
  }
  ~Invoke() {
    // Both pipes are closed before the wait. A child reading its input sees the end, and one
    // blocked on a full output pipe fails its write instead of keeping waitpid() waiting.
    if (in_ >= 0) ::close(in_);
    ::close(out_);
    // The guard matters when the spawn failed: waitpid(-1) would wait for any child of the test
    // process.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void send(const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(::write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  void close_input() {
    ::close(in_);
    in_ = -1;
  }
  // The next output line, or none after the time-out or at the end.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 10s) {
    // Buffered text is searched before reading again, because one read can bring several lines or
    // part of one. After a read of "a\nb" the first call returns "a", and "b" waits in buf_ for
    // its newline.
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      pollfd p{out_, POLLIN, 0};
      // The time-out covers one wait, not the whole line, so each chunk that arrives starts it
      // anew.
      if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const auto n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
};

TEST(StreamsInvoke, FloodInOrderAndSilentAfterStop) {
  fakes::FakeWsServer engine([](fakes::WsPeer& p) {
    auto req = p.read_request();
    if (!req || !p.accept(*req)) return;
    for (int n = 0; !p.stopping(); ++n) {
      if (!p.send_text(R"({"n":)" + std::to_string(n) + "}")) return;
    }
  });
  Invoke invoke;
  invoke.send(R"({"id":1,"cmd":"trading_ws_start","args":{"engineUrl":")" + engine.http_url() + R"("}})");
  long next = 0;
  bool answered = false;
  // The start's answer can come between events, so it is told apart by its "id" and does not count
  // as a frame. Status events have no "n" and are passed over too.
  while (next < 5000) {
    auto l = invoke.line();
    ASSERT_TRUE(l) << "the stream stalled at frame " << next;
    auto j = parse_json(*l).value();
    if (j.contains("id")) {
      EXPECT_EQ(j["ok"], true) << *l;
      answered = true;
      continue;
    }
    ASSERT_EQ(j["event"], "engine-trading");
    const auto& payload = j["payload"];
    if (payload.contains("n")) {
      ASSERT_EQ(payload["n"].get<long>(), next) << "frames out of order";
      ++next;
    }
  }
  EXPECT_TRUE(answered);
  // The engine is still flooding here. Frames already on their way may come before the answer, and
  // they must carry on the numbering from 5000.
  invoke.send(R"({"id":2,"cmd":"trading_ws_stop"})");
  invoke.close_input();
  bool stopped = false;
  while (auto l = invoke.line(5s)) {
    auto j = parse_json(*l).value();
    // The answer to id 2 draws the line: one more output line of whatever kind after it is a
    // failure.
    if (stopped) {
      ADD_FAILURE() << "after the stop: " << *l;
      break;
    }
    if (j.contains("id") && j["id"] == 2) {
      EXPECT_EQ(j["value"], nullptr);
      stopped = true;
      continue;
    }
    ASSERT_EQ(j["payload"]["n"].get<long>(), next++);
  }
  EXPECT_TRUE(stopped);
}

TEST(StreamsInvoke, PmexSignInThenMarketStream) {
  fakes::FakePmexGateway gateway;
  Invoke invoke;
  invoke.send(R"({"id":1,"cmd":"pmex_login","args":{"request":{"baseUrl":")" + gateway.base_url() +
              R"(","account":7,"password":"secret","server":"Demo"}}})");
  auto l = invoke.line();
  ASSERT_TRUE(l);
  EXPECT_EQ(*l, R"({"id": 1, "ok": true, "value": {"status":200,"body":{"authenticated":true,"login":7,"name":"Trader"}}})");
  invoke.send(R"({"id":2,"cmd":"pmex_market_ws_start","args":{"symbols":["GOLD"]}})");
  std::vector<std::string> lines;
  // Four lines are one answer and three events. The answer's place among them is not fixed, so it
  // is looked for and erased before the events are compared in order.
  while (lines.size() < 4) {
    auto next = invoke.line();
    ASSERT_TRUE(next);
    lines.push_back(*next);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"id": 2, "ok": true, "value": null})"), lines.end());
  std::erase(lines, R"({"id": 2, "ok": true, "value": null})");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"event": "pmex-market", "payload": {"status":"connecting","symbols":1,"type":"WS_STATUS"}})",
                       R"({"event": "pmex-market", "payload": {"status":"open","type":"WS_STATUS"}})",
                       R"({"event": "pmex-market", "payload": {"ask":2311,"bid":2310.5,"symbol":"GOLD"}})"}));
  invoke.send(R"({"id":3,"cmd":"pmex_market_ws_stop"})");
  invoke.close_input();
  EXPECT_EQ(invoke.line(), R"({"id": 3, "ok": true, "value": null})");
  EXPECT_FALSE(invoke.line(2s));
}

TEST(StreamsInvoke, StopAndStateCallsAnswerWhileCallsStallAtASlowServer) {
  auto gate = std::make_shared<fakes::Gate>();
  // The lambda holds the gate by value as a shared pointer, so each reply refers to the same gate
  // and a single open() serves them all.
  fakes::HttpServer slow([gate](const fakes::RecordedRequest&) {
    auto reply = fakes::Reply::json(200, R"({"status":"ok"})");
    reply.hold = gate;
    return reply;
  });
  // More calls than the runner has threads for them, as a page stuck on a slow server sends.
  constexpr int kStalled = 600;
  Invoke invoke;
  for (int i = 0; i < kStalled; ++i) {
    invoke.send(R"({"id":)" + std::to_string(i) + R"(,"cmd":"engine_probe","args":{"serverUrl":")" + slow.base_url() +
                R"(","method":"GET","path":"/health"}})");
  }
  // The two state calls are sent once the server has seen kCallThreads requests, so they compete
  // with probes that are already stalled.
  ASSERT_TRUE(slow.wait_for_requests(Runtime::kCallThreads, 30s));
  invoke.send(R"({"id":"stop","cmd":"trading_ws_stop"})");
  invoke.send(R"({"id":"saved","cmd":"oms_saved_server"})");
  std::vector<std::string> answers;
  while (answers.size() < 2) {
    auto l = invoke.line(10s);
    // Leaving the loop on a time-out lets the comparison below show which of the two answers is
    // absent.
    if (!l) break;
    answers.push_back(*l);
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"id": "saved", "ok": true, "value": null})",
                                               R"({"id": "stop", "ok": true, "value": null})"}));
  // The gate opens before the input is closed and the output read to its end; the count then shows
  // that none of the 600 probes was lost or answered twice.
  gate->open();
  invoke.close_input();
  int answered = 0;
  while (auto l = invoke.line(30s)) {
    EXPECT_NE(l->find(R"("ok": true)"), std::string::npos) << *l;
    ++answered;
  }
  EXPECT_EQ(answered, kStalled);
}

}  // namespace
}  // namespace qm
