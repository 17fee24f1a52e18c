/*
 * Holds one server binding in memory, with its cookies, tokens and user, and mirrors part of it to
 * a file for the next start. Callers bind a URL or take a snapshot, use the network without
 * holding a lock, then hand results back with the epoch they began from. A result whose epoch has
 * passed is dropped. Clearing resets memory first and deletes the file second, and saving checks
 * the epoch while it holds the file lock, so the two cannot cross.
 */
#include "oms_client.h"

#include <unistd.h>

#include "base/data_dir.h"
#include "saved_auth.h"

namespace qm {

Result<std::shared_ptr<OmsClient>> OmsClient::create(std::filesystem::path auth_path) {
  return create(std::move(auth_path), net::TrustRoots::builtin());
}

Result<std::shared_ptr<OmsClient>> OmsClient::create(std::filesystem::path auth_path, net::TrustRoots roots) {
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.max_redirects = 5;
  auto client = net::Client::create(options, std::move(roots));
  if (!client) return fail(client.error());
  // The constructor is private, so make_shared cannot reach it. No other thread has the object
  // yet, which is why the session below is filled without the lock.
  auto oms = std::shared_ptr<OmsClient>(new OmsClient(std::move(auth_path), std::move(*client)));
  // Saves a killed process left half done would otherwise keep the CSRF token and user.
  remove_stale_temp_files(oms->auth_path_.parent_path());

  // A file that cannot be read or is out of shape is no session; it is left as it is.
  if (auto text = read_file(oms->auth_path_)) {
    if (auto saved = parse_saved_auth(*text)) {
      oms->session_.server_url = saved->server_url;
      // The session cookie starts empty and only the CSRF token is restored, so signed_in() stays
      // false until a cookie or token arrives.
      oms->session_.cookies = CookieJar{std::nullopt, saved->cookies.csrf};
      oms->session_.user = saved->user;
      oms->session_.redirect_to = saved->redirect_to;
    }
  }
  return oms;
}

OmsBinding OmsClient::snapshot() const {
  std::lock_guard lock(mutex_);
  return {session_, epoch_};
}

Result<OmsBinding> OmsClient::bind(const std::string& url) {
  const std::string u = without_trailing_slashes(url);
  bool was_signed_in = false;
  OmsBinding fresh;
  {
    std::lock_guard lock(mutex_);
    // With nothing bound yet, the URL is taken here, the comparison below succeeds and the epoch
    // stays the same.
    if (!session_.server_url) session_.server_url = u;
    if (comparable_server_url(*session_.server_url) == comparable_server_url(u)) return OmsBinding{session_, epoch_};
    was_signed_in = session_.signed_in();
    // Bound at epoch 3, a different URL empties the session, makes the epoch 4 and is stored under
    // the same lock, so no thread sees the new server with the old cookies.
    forget_locked();
    session_.server_url = u;
    fresh = {session_, epoch_};
  }
  remove_files();
  // Correcting a mistyped URL before signing in ends no session, so it needs no second try.
  if (!was_signed_in) return fresh;
  return fail(kUrlChangedText);
}

Status OmsClient::set_server_url(const std::string& url) {
  if (auto bound = bind(url); !bound) return fail(bound.error());
  return {};
}

// The callback runs with mutex_ held and the mutex is not recursive, so it must not call
// snapshot() or another locking method.
bool OmsClient::update(std::uint64_t epoch, const std::function<void(OmsSession&)>& change) {
  std::lock_guard lock(mutex_);
  if (epoch != epoch_) return false;
  change(session_);
  return true;
}

void OmsClient::persist(const std::string& url, std::uint64_t epoch) {
  // Lock order is file_mutex_, then mutex_. The clearing methods release mutex_ before they take
  // file_mutex_, which rules out a deadlock.
  std::lock_guard file_lock(file_mutex_);
  SavedAuth saved;
  saved.server_url = without_trailing_slashes(url);
  {
    std::lock_guard lock(mutex_);
    if (epoch != epoch_) return;
    session_.server_url = saved.server_url;
    saved.cookies.csrf = session_.cookies.csrf;
    saved.user = session_.user;
    saved.redirect_to = session_.redirect_to;
  }
  if (!create_private_dir(auth_path_.parent_path())) return;
  (void)write_file_atomically(auth_path_, saved_auth_text(saved));
}

void OmsClient::forget_locked() {
  session_ = {};
  ++epoch_;
}

void OmsClient::remove_files() {
  std::lock_guard file_lock(file_mutex_);
  ::unlink(auth_path_.c_str());
  remove_stale_temp_files(auth_path_.parent_path());
}

void OmsClient::clear_session() {
  {
    std::lock_guard lock(mutex_);
    forget_locked();
  }
  remove_files();
}

void OmsClient::clear_session(std::uint64_t epoch) {
  {
    std::lock_guard lock(mutex_);
    if (epoch != epoch_) return;
    forget_locked();
  }
  remove_files();
}

void OmsClient::absorb_set_cookies(const std::vector<std::string>& set_cookies) {
  absorb_set_cookies(snapshot().epoch, set_cookies);
}

void OmsClient::absorb_set_cookies(std::uint64_t epoch, const std::vector<std::string>& set_cookies) {
  if (set_cookies.empty()) return;
  update(epoch, [&](OmsSession& s) { qm::absorb_set_cookies(s.cookies, set_cookies); });
}

std::optional<std::string> OmsClient::cookie_header() const { return qm::cookie_header(snapshot().session.cookies); }

std::optional<std::string> OmsClient::csrf_header() const { return qm::csrf_header(snapshot().session.cookies); }

void OmsClient::set_csrf(std::string_view text) {
  std::string token = trim_white(text);
  // Blank text leaves the held token in place.
  if (token.empty()) return;
  std::lock_guard lock(mutex_);
  session_.cookies.csrf = std::move(token);
}

Result<std::string> OmsClient::probe_session(const std::string& base, std::uint64_t epoch) {
  const OmsBinding bound = snapshot();
  if (bound.epoch != epoch) return fail(kUrlChangedText);
  const CookieJar& jar = bound.session.cookies;
  if (!jar.session) return std::string("anonymous");
  net::Request req;
  req.url = base + "/api/auth/session";
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  if (auto c = qm::cookie_header(jar)) req.headers.push_back({"Cookie", *c});
  if (auto t = qm::csrf_header(jar)) req.headers.push_back({"x-csrf-token", *t});
  auto res = http_->send(req);
  if (!res) return fail("Session probe failed: " + res.error().text);
  absorb_set_cookies(epoch, res->set_cookies);
  if (res->body_error) return fail("Invalid session probe response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid session probe response: " + body.error());
  if (body->is_object()) {
    const auto it = body->find("state");
    if (it != body->end() && it->is_string()) return it->get<std::string>();
  }
  // JSON without a string "state", such as an array, counts as anonymous.
  return std::string("anonymous");
}

}  // namespace qm
