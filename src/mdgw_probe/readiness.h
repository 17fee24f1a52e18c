#pragma once
// The local runtime engine's readiness, asked through a shared HTTP client.
#include "net/http_client.h"
#include "relay_diagnostic.h"

namespace qm::mdgw {

inline constexpr std::string_view kReadinessUrl = "http://127.0.0.1:8080/ready";
inline constexpr std::chrono::milliseconds kReadinessTimeout{3000};

// GET /ready with its own 3 s limit and no header, cookie or CSRF value of ours. No
// answer: not answered.
ReadinessOutcome check_engine_readiness(const net::Client& client, std::string_view url = kReadinessUrl);

}  // namespace qm::mdgw
