#include "fake_pmex_gateway.h"

#include <nlohmann/json.hpp>

namespace qm::fakes {
namespace {

std::vector<std::string> split_protocols(const std::string& value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= value.size()) {
    auto comma = value.find(',', start);
    std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

FakePmexGateway::FakePmexGateway() : server_([this](WsPeer& peer) { serve(peer); }) {}

void FakePmexGateway::script_catch_all(std::optional<Scripted> reply) {
  std::lock_guard lock(mutex_);
  catch_all_ = std::move(reply);
}
void FakePmexGateway::script_login(std::optional<Scripted> reply) {
  std::lock_guard lock(mutex_);
  login_ = std::move(reply);
}
void FakePmexGateway::redirect(const std::string& path, const std::string& location, int status) {
  std::lock_guard lock(mutex_);
  redirects_.emplace_back(path, Scripted{status, "", "", {{"Location", location}}});
}
void FakePmexGateway::stall(std::chrono::milliseconds d) {
  std::lock_guard lock(mutex_);
  stall_ = d;
}
void FakePmexGateway::select(Select s) {
  std::lock_guard lock(mutex_);
  select_ = s;
}
void FakePmexGateway::never_answer_handshake(bool on) {
  std::lock_guard lock(mutex_);
  silent_handshake_ = on;
}
void FakePmexGateway::after_subscribe(std::function<void(WsPeer&)> fn) {
  std::lock_guard lock(mutex_);
  after_subscribe_ = std::move(fn);
}

void FakePmexGateway::serve(WsPeer& peer) {
  auto req = peer.read_request();
  if (!req) return;
  std::string path = req->target.substr(0, req->target.find('?'));
  if (req->is_upgrade() && path == "/pmex/ws/market") return serve_market(peer, *req);

  std::optional<Scripted> catch_all, login, moved;
  std::chrono::milliseconds stall{0};
  {
    std::lock_guard lock(mutex_);
    catch_all = catch_all_;
    login = login_;
    stall = stall_;
    for (const auto& [from, reply] : redirects_) {
      if (from == path) moved = reply;
    }
  }
  if (stall.count() > 0) peer.pause(stall);
  const auto send = [&](const Scripted& s) { peer.send_http(s.status, s.body, s.headers, s.content_type); };
  const bool bearer_ok = req->header("Authorization") == "Bearer " + token;
  if (moved) return send(*moved);

  if (req->method == "GET" && path == "/pmex/health") {
    if (catch_all) return send(*catch_all);
    return send({200, R"({"status":"ok","service":"pmex-gateway"})"});
  }
  if (req->method == "POST" && path == "/pmex/auth/login") {
    if (login) return send(*login);
    const auto body = nlohmann::json::parse(req->body, nullptr, false);
    if (body.is_object() && body.value("password", "") == password) {
      nlohmann::json answer = {{"token", token}, {"authenticated", false}, {"login", body["account"]}, {"name", "Trader"}};
      return send({200, answer.dump()});
    }
    return send({401, R"({"detail":"Invalid account or password"})"});
  }
  if (req->method == "POST" && path == "/pmex/auth/logout") {
    if (catch_all) return send(*catch_all);
    if (bearer_ok) return send({200, R"({"ok":true})"});
    return send({401, R"({"error":{"message":"not signed in","code":401}})"});
  }
  if (catch_all) return send(*catch_all);
  if (!bearer_ok) return send({401, R"({"error":"session expired"})"});
  nlohmann::json echo = {{"method", req->method}, {"target", req->target}, {"body", req->body}};
  send({200, echo.dump()});
}

void FakePmexGateway::serve_market(WsPeer& peer, const WsRequest& req) {
  Select select;
  bool silent;
  std::function<void(WsPeer&)> after;
  {
    std::lock_guard lock(mutex_);
    select = select_;
    silent = silent_handshake_;
    after = after_subscribe_;
  }
  if (silent) {
    // Accepted at the TCP level, then never a word.
    peer.pause(std::chrono::seconds(30));
    return;
  }
  const auto offered = split_protocols(req.header("Sec-WebSocket-Protocol").value_or(""));
  const bool has_session = offered.size() == 2 && offered[0] == "pmex-session" && offered[1] == token;
  if (!has_session) {
    peer.send_http(401, R"({"detail":"missing session"})");
    return;
  }
  if (req.header("Origin") != origin()) {
    peer.send_http(403, R"({"detail":"origin not allowed"})");
    return;
  }
  std::optional<std::string> chosen;
  if (select == Select::pmex_session) chosen = "pmex-session";
  if (select == Select::other) chosen = "graphql-ws";
  if (!peer.accept(req, chosen)) return;
  auto subscription = peer.read_frame();
  if (!subscription || subscription->opcode != 0x1) return;
  if (after) {
    after(peer);
    return;
  }
  peer.send_text(R"({"symbol":"GOLD","bid":2310.5,"ask":2311})");
  for (;;) {
    auto f = peer.read_frame(std::chrono::seconds(30));
    if (!f || f->opcode == 0x8) return;
  }
}

}  // namespace qm::fakes
