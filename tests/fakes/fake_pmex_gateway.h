#pragma once
// A PMEX gateway on 127.0.0.1: health, sign-in that issues a token, sign-out, a
// catch-all that answers as scripted (status, body, a redirect, a stall), and the market
// WebSocket under the same address, which checks the offered subprotocols and the
// Origin before it upgrades.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  // Market WebSocket behaviour.
  void select(Select s);
  void never_answer_handshake(bool on);
  // Runs after the subscription message has been read (default: one tick, then the
  // gateway waits for the client to leave).
  void after_subscribe(std::function<void(WsPeer&)> fn);

 private:
  void serve(WsPeer& peer);
  void serve_market(WsPeer& peer, const WsRequest& req);

  mutable std::mutex mutex_;
  std::optional<Scripted> catch_all_;
  std::optional<Scripted> login_;
  std::vector<std::pair<std::string, Scripted>> redirects_;
  std::chrono::milliseconds stall_{0};
  Select select_ = Select::pmex_session;
  bool silent_handshake_ = false;
  std::function<void(WsPeer&)> after_subscribe_;
  FakeWsServer server_;
};

}  // namespace qm::fakes
