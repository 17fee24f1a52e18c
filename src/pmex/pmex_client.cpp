/*
 * Keeps the gateway address, session token and epoch as one locked binding and sends JSON requests
 * from a copy of it. A move to another address drops the token and raises the epoch, so a token
 * that arrives late for the old address can be recognised and refused. The lock is not held while
 * a request is on its way, so a slow answer does not hold up an address change. Answers come back
 * as a status with a JSON body, or as an error text.
 */
#include "pmex_client.h"

#include <mutex>

#include "base/unicode.h"
#include "net/url.h"

namespace qm {
namespace {

// A member's text: a JSON string as it stands, anything else as compact JSON.
std::string member_text(const Json& member) {
  if (member.is_string()) return member.get<std::string>();
  return to_compact(member);
}

}  // namespace

// Joined by hand because a sorted Json object would put "body" before "status".
std::string pmex_response_json(const PmexAnswer& answer) {
  return "{\"status\":" + std::to_string(answer.status) + ",\"body\":" + to_compact(answer.body) + "}";
}

// The first match wins: error.message, error, detail, message, then the status.
// {"error":{"code":7}} has no message, so the whole inner object {"code":7} becomes the text.
std::string pmex_error_text(const Json& value, int status) {
  if (value.is_object()) {
    if (const auto it = value.find("error"); it != value.end()) {
      if (it->is_object()) {
        if (const auto m = it->find("message"); m != it->end()) return member_text(*m);
      }
      return member_text(*it);
    }
    if (const auto it = value.find("detail"); it != value.end()) return member_text(*it);
    if (const auto it = value.find("message"); it != value.end()) return member_text(*it);
  }
  return "PMEX request failed with HTTP " + std::to_string(status);
}

Result<std::string> check_pmex_base_url(std::string_view typed) {
  // The checks run on the normalised text and that same text is returned, so what gets stored is
  // what was checked.
  std::string text = net::normalise_typed_url(typed);
  auto u = net::parse_url(text);
  if (!u) return fail("PMEX API URL is invalid");
  if (u->scheme != "http" && u->scheme != "https") return fail("PMEX API URL must use HTTP or HTTPS");
  // A web address of these schemes needs a host, and a port that fits.
  if (!u->has_authority || u->encoded_host.empty()) return fail("PMEX API URL is invalid");
  if (u->port && !net::port_number(*u->port)) return fail("PMEX API URL is invalid");
  if (u->has_credentials) return fail("PMEX API URL must not contain credentials");
  return text;
}

Result<std::shared_ptr<PmexClient>> PmexClient::create() { return create(PmexClientConfig{}); }

Result<std::shared_ptr<PmexClient>> PmexClient::create(PmexClientConfig config) {
  net::ClientOptions options;
  options.timeout = config.timeout;
  options.connect_timeout = config.connect_timeout;
  options.max_redirects = config.max_redirects;
  auto roots = config.ca_pem ? net::TrustRoots::from_pem(*config.ca_pem) : net::TrustRoots::builtin();
  auto http = net::Client::create(options, std::move(roots));
  if (!http) return fail(http.error());
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<PmexClient>(new PmexClient(std::move(config), std::move(*http)));
}

PmexClient::Binding PmexClient::binding() const {
  std::shared_lock lock(mutex_);
  return binding_;
}

// Calling this and then session_token() takes two snapshots, which may straddle an address change.
// Use binding() when the two must match.
Result<std::string> PmexClient::base_url() const { return binding().base_url; }

Result<std::optional<std::string>> PmexClient::session_token() const { return binding().token; }

Result<std::string> PmexClient::set_base_url(const std::optional<std::string>& text) {
  // Checked before the lock is taken: a refused address leaves the binding as it was.
  auto checked = check_pmex_base_url(text ? *text : config_.default_base_url);
  if (!checked) return checked;
  std::unique_lock lock(mutex_);
  // A change of letter case alone keeps the token and epoch, though the new spelling is still
  // stored below.
  if (ascii_lower(binding_.base_url) != ascii_lower(*checked)) {
    binding_.token.reset();
    ++binding_.epoch;
  }
  binding_.base_url = *checked;
  return checked;
}

Status PmexClient::set_session_token(std::optional<std::string> token) {
  std::unique_lock lock(mutex_);
  binding_.token = std::move(token);
  return {};
}

// Test and store share one lock, so the address cannot move in between. If a sign-in left at epoch
// 3 and the address has since moved to epoch 4, its token is refused and the binding stays
// untouched.
bool PmexClient::set_session_token(std::uint64_t epoch, std::optional<std::string> token) {
  std::unique_lock lock(mutex_);
  if (binding_.epoch != epoch) return false;
  binding_.token = std::move(token);
  return true;
}

Result<PmexAnswer, net::ClientError> PmexClient::request(std::string_view method, std::string_view path,
                                                         const std::optional<Json>& body, bool authorised,
                                                         std::uint64_t* sent_epoch) {
  if (path.empty() || path.front() != '/' || path.starts_with("//")) {
    return fail("PMEX request path must start with one slash");
  }
  // The gateway or a proxy on the way would resolve them to a path outside the base.
  if (net::has_dot_segment(path)) return fail("PMEX request path must not contain . or .. segments");
  // This one copy supplies the URL, the token and the epoch for the 401 case, so a change during
  // the call cannot mix two addresses.
  const Binding bound = binding();
  if (sent_epoch != nullptr) *sent_epoch = bound.epoch;

  net::Request req;
  req.method = std::string(method);
  req.url = bound.base_url + std::string(path);
  req.headers.push_back({"Accept", "application/json"});
  if (authorised) {
    // Fails before anything is sent.
    if (!bound.token) return fail("PMEX session is not authenticated");
    req.headers.push_back({"Authorization", "Bearer " + *bound.token});
  }
  if (body) {
    req.body = to_compact(*body);
    req.headers.push_back({"Content-Type", "application/json"});
  }

  auto answer = http_->send(req);
  if (!answer) return std::unexpected(net::ClientError("PMEX gateway request failed", std::move(answer.error())));
  if (answer->body_error) return fail("PMEX response read failed: " + *answer->body_error);

  const std::string text = decode_utf8_lossy(answer->body);
  auto parsed = parse_json(text);
  // Text that is not JSON is wrapped as a message, so a 502 with the plain body "Bad gateway"
  // still yields that text as its error. A 2xx answer in plain text succeeds with the same
  // wrapping.
  Json value = parsed ? std::move(*parsed) : Json{{"message", text}};
  if (answer->status >= 200 && answer->status <= 299) return PmexAnswer{answer->status, std::move(value)};
  if (answer->status == 401) {
    // Whoever sent it, a 401 means the held session is no good, unless the address has
    // moved on since: then it speaks of a session no longer held.
    (void)set_session_token(bound.epoch, std::nullopt);
  }
  return fail(pmex_error_text(value, answer->status));
}

}  // namespace qm
