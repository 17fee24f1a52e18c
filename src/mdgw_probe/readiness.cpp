#include "readiness.h"

namespace qm::mdgw {

ReadinessOutcome check_engine_readiness(const net::Client& client, std::string_view url) {
  net::Request request;
  request.method = "GET";
  request.url = std::string(url);
  request.timeout = kReadinessTimeout;
  request.max_body_bytes = 1u << 20;  // a readiness answer is a few hundred bytes
  auto answer = client.send(request);
  if (!answer) return {};
  // An error status leaves the body unread; an unreadable body counts as no JSON at all.
  if (answer->status < 200 || answer->status > 299 || answer->body_error) {
    return readiness_from_answer(answer->status, std::nullopt);
  }
  return readiness_from_answer(answer->status, answer->body);
}

}  // namespace qm::mdgw
