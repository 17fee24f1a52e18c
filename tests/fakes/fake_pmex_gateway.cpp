/*
 * Plays a trading gateway over one server, handling plain HTTP calls and the market WebSocket in
 * the same serve() entry point. Setters store scripted behaviour under mutex_, and serve() copies
 * what it needs under the lock, then releases it before pausing, sending or calling back.
 * Precedence is decided by the order of the checks: control paths, the market upgrade, redirects,
 * the fixed routes, the catch-all, the bearer check, scripts, the terminal, and finally an echo.
 * Streams are counted and dropped through atomics, so those calls need no lock.
 */
#include "fake_pmex_gateway.h"

#include <thread>

#include <nlohmann/json.hpp>

namespace qm::fakes {
namespace {

// Splits a comma-separated header value, trims spaces and drops empty items, so "pmex-session, ,
// abc" gives "pmex-session" and "abc".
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

// server_ is the last member declared, so everything serve() touches is constructed before it.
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
  // Appended, not replaced: when a path is registered twice, the lookup in serve() keeps the later
  // entry.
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

void FakePmexGateway::script(const std::string& method, const std::string& path, Scripted reply, int times,
                             std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  // Scripts are tried in the order they were added, so several for the same call play out one
  // after another as each count runs down.
  scripts_.push_back({method, path, std::move(reply), times, delay});
}
void FakePmexGateway::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}
void FakePmexGateway::serve_terminal(bool on) {
  std::lock_guard lock(mutex_);
  terminal_on_ = on;
}
void FakePmexGateway::control(std::function<std::optional<Scripted>(const WsRequest&)> fn) {
  std::lock_guard lock(mutex_);
  control_ = std::move(fn);
}

void FakePmexGateway::serve(WsPeer& peer) {
  auto req = peer.read_request();
  if (!req) return;
  std::string path = req->target.substr(0, req->target.find('?'));
  if (path.rfind("/__control/", 0) == 0) {
    std::function<std::optional<Scripted>(const WsRequest&)> control;
    {
      std::lock_guard lock(mutex_);
      // Copied so that it runs without the lock; a control function can then call the setters,
      // which lock mutex_ themselves.
      control = control_;
    }
    if (auto answer = control ? control(*req) : std::nullopt) {
      peer.send_http(answer->status, answer->body, answer->headers, answer->content_type);
    } else {
      peer.send_http(404, R"({"error":"unknown control endpoint"})");
    }
    return;
  }
  // Branches off before the redirect, stall and catch-all handling, so none of those affect a
  // market handshake.
  if (req->is_upgrade() && path == "/pmex/ws/market") return serve_market(peer, *req);

  std::optional<Scripted> catch_all, login, moved;
  std::chrono::milliseconds stall{0};
  {
    std::lock_guard lock(mutex_);
    catch_all = catch_all_;
    login = login_;
    stall = stall_;
    for (const auto& [from, reply] : redirects_) {
      // No break here, so the last matching redirect wins.
      if (from == path) moved = reply;
    }
  }
  // The lock is already released, so a long stall does not block the setters or other requests.
  if (stall.count() > 0) peer.pause(stall);
  const auto send = [&](const Scripted& s) { peer.send_http(s.status, s.body, s.headers, s.content_type); };
  // A missing header compares unequal, so it counts as not signed in.
  const bool bearer_ok = req->header("Authorization") == "Bearer " + token;
  if (moved) return send(*moved);

  if (req->method == "GET" && path == "/pmex/health") {
    if (catch_all) return send(*catch_all);
    return send({200, R"({"status":"ok","service":"pmex-gateway"})"});
  }
  if (req->method == "POST" && path == "/pmex/auth/login") {
    if (login) return send(*login);
    // The final false turns off exceptions: bad JSON gives a discarded value, which is not an
    // object and so ends in the 401 below.
    const auto body = nlohmann::json::parse(req->body, nullptr, false);
    if (body.is_object() && body.value("password", "") == password) {
      nlohmann::json answer = {{"token", token}, {"authenticated", false}, {"login", body["account"]}, {"name", "Trader"}};
      return send({200, answer.dump()});
    }
    return send({401, R"({"detail":"Invalid account or password"})"});
  }
  // Handled before the general bearer check because its 401 carries a different error body.
  if (req->method == "POST" && path == "/pmex/auth/logout") {
    if (catch_all) return send(*catch_all);
    if (bearer_ok) return send({200, R"({"ok":true})"});
    return send({401, R"({"error":{"message":"not signed in","code":401}})"});
  }
  // Comes before the bearer check, so a scripted catch-all answers even requests without a valid
  // token. It also hides path scripts and the terminal while set.
  if (catch_all) return send(*catch_all);
  if (!bearer_ok) return send({401, R"({"error":"session expired"})"});

  // Scripts and the terminal see paths without the prefix: "/pmex/orders" becomes "/orders", since
  // "/pmex" is five characters.
  const std::string inner = path.rfind("/pmex", 0) == 0 ? path.substr(5) : path;
  std::optional<PathScript> scripted;
  bool terminal_on;
  {
    std::lock_guard lock(mutex_);
    terminal_on = terminal_on_;
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
      if (it->method != req->method || it->path != inner) continue;
      // Copied before the count is lowered, because erasing destroys the entry. With times 2, the
      // first call leaves 1 and the second reaches 0 and removes it; a negative count is never
      // lowered.
      scripted = *it;
      if (it->times > 0 && --it->times == 0) scripts_.erase(it);
      break;
    }
  }
  if (scripted) {
    if (scripted->delay.count() > 0) peer.pause(scripted->delay);
    return send(scripted->reply);
  }
  if (terminal_on) {
    const auto q = req->target.find('?');
    const std::string query = q == std::string::npos ? "" : req->target.substr(q + 1);
    // An empty result means the terminal has no such route, which becomes a 404 and not the echo
    // below.
    if (auto answer = terminal_.handle(req->method, inner, query, req->body)) {
      return send({answer->status, answer->body.dump()});
    }
    return send({404, R"({"detail":"Not Found"})"});
  }
  nlohmann::json echo = {{"method", req->method}, {"target", req->target}, {"body", req->body}};
  send({200, echo.dump()});
}

// Runs the handshake checks in order, then waits for one text frame as the subscription before
// sending anything. From there, a custom callback takes precedence over terminal ticks, which take
// precedence over the single default tick.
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
  if (refuse_streams_) {
    peer.send_http(503, R"({"error":"market stream unavailable"})");
    return;
  }
  if (silent) {
    // Accepted at the TCP level, then never a word.
    peer.pause(std::chrono::seconds(30));
    return;
  }
  const auto offered = split_protocols(req.header("Sec-WebSocket-Protocol").value_or(""));
  // Exactly two subprotocols must be offered, the fixed name first and the session token second; a
  // missing header yields an empty list and a 401.
  const bool has_session = offered.size() == 2 && offered[0] == "pmex-session" && offered[1] == token;
  if (!has_session) {
    peer.send_http(401, R"({"detail":"missing session"})");
    return;
  }
  if (req.header("Origin") != origin()) {
    peer.send_http(403, R"({"detail":"origin not allowed"})");
    return;
  }
  // Stays empty for Select::none, so accept() is given no subprotocol to select.
  std::optional<std::string> chosen;
  if (select == Select::pmex_session) chosen = "pmex-session";
  if (select == Select::other) chosen = "graphql-ws";
  if (!peer.accept(req, chosen)) return;
  auto subscription = peer.read_frame();
  // Opcode 0x1 is a text frame; any other first frame ends the connection.
  if (!subscription || subscription->opcode != 0x1) return;
  if (after) {
    after(peer);
    return;
  }
  bool terminal_on;
  {
    std::lock_guard lock(mutex_);
    terminal_on = terminal_on_;
  }
  if (terminal_on) return stream_ticks(peer, req, subscription->payload);
  peer.send_text(R"({"symbol":"GOLD","bid":2310.5,"ask":2311})");
  for (;;) {
    auto f = peer.read_frame(std::chrono::seconds(30));
    // Opcode 0x8 is a close frame. Other frames are ignored and each restarts the 30 second wait.
    if (!f || f->opcode == 0x8) return;
  }
}

// Sends one tick per subscribed symbol at once, then repeats after each interval until the client
// leaves, a send fails, the server stops or drop_streams() is called. Unparsable subscriptions
// give no symbols, so the stream stays open but silent.
void FakePmexGateway::stream_ticks(WsPeer& peer, const WsRequest& req, const std::string& subscription) {
  std::vector<std::string> symbols;
  const auto sub = nlohmann::json::parse(subscription, nullptr, false);
  if (sub.is_object() && sub.contains("symbols") && sub["symbols"].is_array()) {
    for (const auto& s : sub["symbols"]) {
      if (s.is_string()) symbols.push_back(s.get<std::string>());
    }
  }
  double interval_s = 0.2;
  if (const auto at = req.target.find("interval="); at != std::string::npos) {
    // Skips the nine characters of "interval=" and reads seconds, so "interval=0.5" gives 500 ms.
    interval_s = std::atof(req.target.c_str() + at + 9);
  }
  // The 10 ms floor keeps a zero, negative or non-numeric interval from becoming a busy loop.
  const auto interval = std::chrono::milliseconds(std::max(10, static_cast<int>(interval_s * 1000)));
  // Remembers the number current at the start. drop_streams() raises it, which ends the streams
  // already running, while one opened afterwards starts from the new number and survives.
  const int generation = drop_generation_;
  ++open_streams_;
  // Lowers the count in a destructor, so every return path below keeps open_streams() right.
  struct Leave {
    std::atomic<int>& n;
    ~Leave() { --n; }
  } leave{open_streams_};
  while (!peer.stopping()) {
    if (drop_generation_ != generation) return peer.close_fin();
    for (const auto& symbol : symbols) {
      if (!peer.send_text(terminal_.next_tick(symbol).dump())) return;
    }
    const auto next = std::chrono::steady_clock::now() + interval;
    while (std::chrono::steady_clock::now() < next) {
      // Checked again inside the wait, so a drop takes effect within a short poll even when the
      // interval is long.
      if (drop_generation_ != generation) return peer.close_fin();
      auto f = peer.read_frame(std::chrono::milliseconds(20));
      if (f && f->opcode == 0x8) return;
      // Prevents spinning when read_frame() returns empty without using up its timeout.
      if (!f) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace qm::fakes
