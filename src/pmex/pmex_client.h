#pragma once
// The PMEX gateway connection shared by every window: base URL, session token and one
// HTTP client whose pool every gateway call reuses.
#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "../http/http_client.h"
#include "../lib/json_text.h"
#include "../lib/result.h"

namespace qm {

// Built-in gateway address; the page carries the same default.
inline constexpr std::string_view kDefaultPmexBaseUrl = "http://127.0.0.1:8080/pmex";

struct PmexClientConfig {
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds timeout{45000};
  int max_redirects = 10;
  std::string default_base_url{kDefaultPmexBaseUrl};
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

  Result<std::string> base_url() const;
  Result<std::optional<std::string>> session_token() const;
  // Validates and stores a typed base URL (none: the built-in one). A token held for
  // another address is dropped, so it never reaches a server it was not issued by.
  Result<std::string> set_base_url(const std::optional<std::string>& text);
  Status set_session_token(std::optional<std::string> token);

  // One gateway call; method already checked by the caller.
  Result<PmexAnswer> request(std::string_view method, std::string_view path, const std::optional<Json>& body,
                             bool authorised);

  const PmexClientConfig& config() const { return config_; }

 private:
  PmexClient(PmexClientConfig config, std::shared_ptr<http::Client> http)
      : config_(std::move(config)), http_(std::move(http)), base_url_(config_.default_base_url) {}

  PmexClientConfig config_;
  std::shared_ptr<http::Client> http_;
  mutable std::shared_mutex base_mutex_;
  std::string base_url_;
  mutable std::shared_mutex token_mutex_;
  std::optional<std::string> token_;
};

// The base-URL rule: the text to store, or why it is refused.
Result<std::string> check_pmex_base_url(std::string_view text);

}  // namespace qm
