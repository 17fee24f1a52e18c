#pragma once
// A PMEX gateway on 127.0.0.1: health, sign-in that issues a token, sign-out, a
// catch-all that answers as scripted (status, body, a redirect, a stall), and the market
// WebSocket under the same address, which checks the offered subprotocols and the
// Origin before it upgrades. With the terminal on, it also serves an account's trading and
// market calls and streams ticks of the subscribed symbols at the requested interval.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_pmex_terminal.h"
#include "fake_ws_server.h"

namespace qm::fakes {

class FakePmexGateway {
 public:
  // What the market WebSocket selects in its handshake answer.
  enum class Select { pmex_session, none, other };

  FakePmexGateway();
  ~FakePmexGateway() { server_.stop(); }

  std::string origin() const { return server_.http_url(); }
  std::string base_url() const { return server_.http_url() + "/pmex"; }
  FakeWsServer& server() { return server_; }

  const std::string token = "tok-7f3a.session";
  const std::string password = "secret";

  struct Scripted {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    WsHeaders headers;
  };
  // Answers every request the routes below do not take (and the login, when set).
  void script_catch_all(std::optional<Scripted> reply);
  void script_login(std::optional<Scripted> reply);
  // Answers requests for path with a redirect to location.
  void redirect(const std::string& path, const std::string& location, int status = 307);
  // Holds every HTTP answer this long before sending it.
  void stall(std::chrono::milliseconds d);

  // The next `times` calls (times < 0: all) of method and path below the gateway prefix
  // get this answer, after `delay`.
  void script(const std::string& method, const std::string& path, Scripted reply, int times = 1,
              std::chrono::milliseconds delay = {});
  void clear_scripts();

  // Trading and market calls of one account (off: the catch-all echoes the request).
  void serve_terminal(bool on);
  FakePmexTerminal& terminal() { return terminal_; }

  // Answers paths under /__control/ first (the standalone form's control API).
  void control(std::function<std::optional<Scripted>(const WsRequest&)> fn);

  // Ends every open market stream without a close message; while refused, new streams
  // are turned away at the handshake.
  void drop_streams() { ++drop_generation_; }
  void refuse_streams(bool on) { refuse_streams_ = on; }
  int open_streams() const { return open_streams_.load(); }

  // Market WebSocket behaviour.
  void select(Select s);
  void never_answer_handshake(bool on);
  // Runs after the subscription message has been read (default: one tick, then the
  // gateway waits for the client to leave).
  void after_subscribe(std::function<void(WsPeer&)> fn);

 private:
  void serve(WsPeer& peer);
  void serve_market(WsPeer& peer, const WsRequest& req);
  void stream_ticks(WsPeer& peer, const WsRequest& req, const std::string& subscription);

  struct PathScript {
    std::string method, path;
    Scripted reply;
    int times;
    std::chrono::milliseconds delay;
  };

  mutable std::mutex mutex_;
  std::optional<Scripted> catch_all_;
  std::optional<Scripted> login_;
  std::vector<std::pair<std::string, Scripted>> redirects_;
  std::chrono::milliseconds stall_{0};
  Select select_ = Select::pmex_session;
  bool silent_handshake_ = false;
  std::function<void(WsPeer&)> after_subscribe_;
  std::vector<PathScript> scripts_;
  bool terminal_on_ = false;
  std::function<std::optional<Scripted>(const WsRequest&)> control_;
  std::atomic<int> drop_generation_{0};
  std::atomic<bool> refuse_streams_{false};
  std::atomic<int> open_streams_{0};
  FakePmexTerminal terminal_;
  FakeWsServer server_;
};

}  // namespace qm::fakes
