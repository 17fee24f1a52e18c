#include "oms_client.h"

#include <unistd.h>

#include "../lib/data_dir.h"
#include "saved_auth.h"

namespace qm {

Result<std::shared_ptr<OmsClient>> OmsClient::create(std::filesystem::path auth_path) {
  return create(std::move(auth_path), http::TrustRoots::builtin());
}

Result<std::shared_ptr<OmsClient>> OmsClient::create(std::filesystem::path auth_path, http::TrustRoots roots) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.max_redirects = 5;
  auto client = http::Client::create(options, std::move(roots));
  if (!client) return fail(client.error());
  auto oms = std::shared_ptr<OmsClient>(new OmsClient(std::move(auth_path), std::move(*client)));

  // A file that cannot be read or is out of shape is no session; it is left as it is.
  if (auto text = read_file(oms->auth_path_)) {
    if (auto saved = parse_saved_auth(*text)) {
      oms->server_url.set(saved->server_url);
      oms->cookies.set(CookieJar{std::nullopt, saved->cookies.csrf});
      oms->user.set(saved->user);
      oms->redirect_to.set(saved->redirect_to);
    }
  }
  return oms;
}

void OmsClient::persist(const std::string& url) {
  SavedAuth saved;
  saved.cookies.csrf = cookies.get().csrf;
  saved.user = user.get();
  saved.redirect_to = redirect_to.get();
  saved.server_url = without_trailing_slashes(url);
  server_url.set(saved.server_url);
  if (!create_private_dir(auth_path_.parent_path())) return;
  (void)write_file_atomically(auth_path_, saved_auth_text(saved));
}

void OmsClient::clear_session() {
  cookies.set({});
  user.set(std::nullopt);
  redirect_to.set(std::nullopt);
  server_url.set(std::nullopt);
  access_token.set(std::nullopt);
  refresh_token.set(std::nullopt);
  engine_session.set(std::nullopt);
  ::unlink(auth_path_.c_str());
}

Status OmsClient::set_server_url(const std::string& url) {
  const std::string u = without_trailing_slashes(url);
  const auto bound = server_url.get();
  if (!bound) {
    server_url.set(u);
    return {};
  }
  if (comparable_server_url(*bound) == comparable_server_url(u)) return {};
  clear_session();
  server_url.set(u);
  return fail(kUrlChangedText);
}

void OmsClient::absorb_set_cookies(const std::vector<std::string>& set_cookies) {
  if (set_cookies.empty()) return;
  cookies.update([&](CookieJar& jar) { qm::absorb_set_cookies(jar, set_cookies); });
}

std::optional<std::string> OmsClient::cookie_header() const { return qm::cookie_header(cookies.get()); }

std::optional<std::string> OmsClient::csrf_header() const { return qm::csrf_header(cookies.get()); }

void OmsClient::set_csrf(std::string_view text) {
  std::string token = trim_white(text);
  if (token.empty()) return;
  cookies.update([&](CookieJar& jar) { jar.csrf = std::move(token); });
}

Result<std::string> OmsClient::probe_session(const std::string& base) {
  const CookieJar jar = cookies.get();
  if (!jar.session) return std::string("anonymous");
  http::Request req;
  req.url = base + "/api/auth/session";
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  if (auto c = qm::cookie_header(jar)) req.headers.push_back({"Cookie", *c});
  if (auto t = qm::csrf_header(jar)) req.headers.push_back({"x-csrf-token", *t});
  auto res = http_->send(req);
  if (!res) return fail("Session probe failed: " + res.error());
  absorb_set_cookies(res->set_cookies);
  if (res->body_error) return fail("Invalid session probe response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid session probe response: " + body.error());
  if (body->is_object()) {
    const auto it = body->find("state");
    if (it != body->end() && it->is_string()) return it->get<std::string>();
  }
  return std::string("anonymous");
}

}  // namespace qm
