#pragma once
// The PMEX gateway connection shared by every window: base URL, session token and one
// HTTP client whose pool every gateway call reuses.
#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/result.h"
#include "net/http_client.h"
#include "net/ws_client.h"

namespace qm {

// Built-in gateway address; the page carries the same default.
inline constexpr std::string_view kDefaultPmexBaseUrl = "http://127.0.0.1:8080/pmex";
// A sign-in whose answer came back after the address had moved to another gateway.
inline constexpr const char* kPmexUrlChangedText = "PMEX API URL changed. Please sign in again.";

struct PmexClientConfig {
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds timeout{45000};
  int max_redirects = 10;
  std::string default_base_url{kDefaultPmexBaseUrl};
  // How long the market stream may stay silent, pings unanswered.
  std::chrono::milliseconds market_idle_timeout = net::kWsIdleTimeout;
  // Roots other than the embedded ones; only tests set them.
  std::optional<std::string> ca_pem;
};

// A gateway answer with a status in 200..299.
struct PmexAnswer {
  int status = 0;
  Json body;
};

// {"status", "body"}, in this order.
std::string pmex_response_json(const PmexAnswer& answer);

// The error text of an answer outside 200..299.
std::string pmex_error_text(const Json& value, int status);

class PmexClient {
 public:
  // The built-in gateway address and no session.
  static Result<std::shared_ptr<PmexClient>> create();
  static Result<std::shared_ptr<PmexClient>> create(PmexClientConfig config);

  // The address and token as one consistent pair, with the epoch of the address: a
  // token is only ever combined with the address it was issued for.
  struct Binding {
    std::string base_url;
    std::optional<std::string> token;
    std::uint64_t epoch = 0;
  };
  Binding binding() const;

  Result<std::string> base_url() const;
  Result<std::optional<std::string>> session_token() const;
  // Validates and stores a typed base URL (none: the built-in one). A token held for
  // another address is dropped, so it never reaches a server it was not issued by.
  Result<std::string> set_base_url(const std::optional<std::string>& text);
  Status set_session_token(std::optional<std::string> token);
  // The same, only while the address is still that of `epoch`; false otherwise.
  bool set_session_token(std::uint64_t epoch, std::optional<std::string> token);

  // One gateway call; method already checked by the caller. The answer comes with the
  // epoch of the address it was sent to. A failed exchange keeps the transport's error.
  Result<PmexAnswer, net::ClientError> request(std::string_view method, std::string_view path, const std::optional<Json>& body,
                                               bool authorised, std::uint64_t* sent_epoch = nullptr);

  const PmexClientConfig& config() const { return config_; }

 private:
  PmexClient(PmexClientConfig config, std::shared_ptr<net::Client> http) : config_(std::move(config)), http_(std::move(http)) {
    binding_.base_url = config_.default_base_url;
  }

  PmexClientConfig config_;
  std::shared_ptr<net::Client> http_;
  // Address, token and epoch change together under this one lock.
  mutable std::shared_mutex mutex_;
  Binding binding_;
};

// The base-URL rule: the text to store, or why it is refused.
Result<std::string> check_pmex_base_url(std::string_view text);

}  // namespace qm
