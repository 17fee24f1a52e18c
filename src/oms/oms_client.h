#pragma once
// The OMS connection and session shared by every window. Each mutable field has a lock
// of its own, held only to copy or replace that field: never across a network wait, a
// file operation or another lock.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../http/http_client.h"
#include "../lib/result.h"
#include "oms_records.h"

namespace qm {

template <class T>
class Guarded {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    T old;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(value_, std::move(value));
    }
  }
  template <class F>
  void update(F&& fn) {
    std::lock_guard lock(mutex_);
    fn(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

class OmsClient {
 public:
  // Reads the saved session at auth_path and builds the HTTP client.
  static Result<std::shared_ptr<OmsClient>> create(std::filesystem::path auth_path);
  // The same with other trust roots; only tests pass them.
  static Result<std::shared_ptr<OmsClient>> create(std::filesystem::path auth_path, http::TrustRoots roots);

  const std::filesystem::path& auth_path() const { return auth_path_; }
  const http::Client& http() const { return *http_; }

  // Writes oms_auth.json from the held CSRF token, user and landing path and stores url
  // as the bound URL. Failures are not reported.
  void persist(const std::string& url);
  // Forgets the whole local session, the bound URL included, and deletes the file.
  void clear_session();

  // Binds a normalised URL; another URL already bound clears the session first and
  // answers kUrlChangedText (the new URL stays bound, so a repeat passes).
  Status set_server_url(const std::string& url);

  void absorb_set_cookies(const std::vector<std::string>& set_cookies);
  std::optional<std::string> cookie_header() const;
  std::optional<std::string> csrf_header() const;
  void set_csrf(std::string_view text);
  bool has_session_cookie() const { return cookies.get().session.has_value(); }

  // The server's session state ("anonymous" without a request when no session cookie
  // is held), absorbing its cookies but changing nothing else.
  Result<std::string> probe_session(const std::string& base);

  Guarded<CookieJar> cookies;
  Guarded<std::optional<ClientUser>> user;
  Guarded<std::optional<std::string>> redirect_to;
  Guarded<std::optional<std::string>> server_url;
  Guarded<std::optional<std::string>> access_token;
  Guarded<std::optional<std::string>> refresh_token;
  Guarded<std::optional<EngineSession>> engine_session;

 private:
  OmsClient(std::filesystem::path auth_path, std::shared_ptr<http::Client> http)
      : auth_path_(std::move(auth_path)), http_(std::move(http)) {}
  std::filesystem::path auth_path_;
  std::shared_ptr<http::Client> http_;
};

}  // namespace qm
