#pragma once
// A fake OMS and a fake runtime engine over HttpServer, answering what the native client
// relies on: health, session check, sign-in (201, data envelope, a "v1." session cookie
// and the CSRF cookie), refresh, sign-out, a CSRF-checked business API that echoes the
// request, and a CSV export. Scripts set on server() take precedence.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "http_server.h"

namespace qm::fakes {

struct FakeUser {
  std::string password;
  std::string role = "client";
  std::string user_code;  // empty: none sent
  std::vector<std::string> accounts{"ACC-1", "ACC-2"};
};

class FakeOms {
 public:
  explicit FakeOms(std::optional<TlsFiles> tls = std::nullopt, std::uint16_t port = 0);
  HttpServer& server() { return *server_; }
  std::string base_url() const { return server_->base_url(); }

  void add_user(const std::string& name, FakeUser user);
  // Forgets every signed-in session (the next check answers "expired").
  void expire_sessions();
  std::string csrf() const;
  std::string session_cookie_name = "bramwel_session";

  // Requests under /__control/ go here first (the standalone runner's control API).
  std::function<Reply(const RecordedRequest&)> control;

  Reply handle(const RecordedRequest& req);

 private:
  std::optional<std::string> session_of(const RecordedRequest& req) const;
  std::string envelope(const std::string& username, const std::string& refresh) const;

  mutable std::mutex mutex_;
  std::map<std::string, FakeUser> users_;
  std::map<std::string, std::string> sessions_;  // cookie value -> user name
  std::map<std::string, std::string> refresh_;   // refresh token -> user name
  std::string csrf_ = "csrf-token-1";
  int counter_ = 0;
  std::unique_ptr<HttpServer> server_;
};

class FakeEngine {
 public:
  explicit FakeEngine(std::uint16_t port = 0);
  HttpServer& server() { return *server_; }
  std::string base_url() const { return server_->base_url(); }
  Reply handle(const RecordedRequest& req);

 private:
  std::unique_ptr<HttpServer> server_;
};

// The value of one cookie in a request's Cookie header.
std::optional<std::string> cookie_value(const RecordedRequest& req, const std::string& name);

}  // namespace qm::fakes
