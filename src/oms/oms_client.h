#pragma once
// The OMS connection and session shared by every window. The bound server and its
// secrets are held under one lock, never across a network wait or a file operation.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/http_client.h"
#include "oms_records.h"

namespace qm {

// The local session: the bound server and everything that belongs to it.
struct OmsSession {
  CookieJar cookies;
  std::optional<ClientUser> user;
  std::optional<std::string> redirect_to;
  std::optional<std::string> server_url;
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<EngineSession> engine_session;

  // Something a server would take as signed in: its session cookie or a sign-in's
  // tokens. A user restored from the saved file alone is not.
  bool signed_in() const { return cookies.session || access_token || refresh_token; }
};

// A copy of the session and the epoch of its binding, taken under one lock. Every
// clearing and every change of server starts a new epoch, so the answer to a request of
// an older one is recognised and changes nothing.
struct OmsBinding {
  OmsSession session;
  std::uint64_t epoch = 0;
};

class OmsClient {
 public:
  // Reads the saved session at auth_path and builds the HTTP client.
  static Result<std::shared_ptr<OmsClient>> create(std::filesystem::path auth_path);
  // The same with other trust roots; only tests pass them.
  static Result<std::shared_ptr<OmsClient>> create(std::filesystem::path auth_path, net::TrustRoots roots);

  const std::filesystem::path& auth_path() const { return auth_path_; }
  const net::Client& http() const { return *http_; }

  OmsBinding snapshot() const;

  // Binds a normalised URL; another URL already bound clears the session first. While
  // signed in that answers kUrlChangedText (the new URL stays bound, so a repeat
  // passes); without a session the new URL simply binds. On success, the session as
  // bound, taken with the binding.
  Result<OmsBinding> bind(const std::string& url);
  Status set_server_url(const std::string& url);

  // Changes the session while it is still that of `epoch`; false (nothing changed) once
  // the binding has moved on.
  bool update(std::uint64_t epoch, const std::function<void(OmsSession&)>& change);

  // Writes oms_auth.json from the held CSRF token, user and landing path and stores url
  // as the bound URL, unless the binding has moved on. Failures are not reported.
  void persist(const std::string& url, std::uint64_t epoch);
  // Forgets the whole local session, the bound URL included, and deletes the file.
  void clear_session();
  // The same, only while the session is still that of `epoch`.
  void clear_session(std::uint64_t epoch);

  void absorb_set_cookies(const std::vector<std::string>& set_cookies);
  void absorb_set_cookies(std::uint64_t epoch, const std::vector<std::string>& set_cookies);
  std::optional<std::string> cookie_header() const;
  std::optional<std::string> csrf_header() const;
  void set_csrf(std::string_view text);

  // The server's session state ("anonymous" without a request when no session cookie
  // is held), absorbing its cookies but changing nothing else; fails once the binding
  // has moved on from `epoch`.
  Result<std::string> probe_session(const std::string& base, std::uint64_t epoch);

 private:
  OmsClient(std::filesystem::path auth_path, std::shared_ptr<net::Client> http)
      : auth_path_(std::move(auth_path)), http_(std::move(http)) {}
  void forget_locked();
  void remove_files();

  std::filesystem::path auth_path_;
  std::shared_ptr<net::Client> http_;
  mutable std::mutex mutex_;
  OmsSession session_;
  std::uint64_t epoch_ = 0;
  // Serialises writing and deleting the file, so a clear is never undone by a save
  // that checked its epoch just before.
  std::mutex file_mutex_;
};

}  // namespace qm
