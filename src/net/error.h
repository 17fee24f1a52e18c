#pragma once
// What a transport reports when an exchange fails: a kind callers can branch on, the step
// that failed, and the text shown to the user (never carrying headers or secrets).
#include <string>

namespace qm::net {

enum class ErrorCode {
  invalid_url,      // the URL or its scheme cannot be used
  invalid_request,  // the method or a header cannot be sent
  cancelled,
  timed_out,
  unreachable,  // no name, no route, refused or dropped connection
  tls,          // TLS set-up or the peer's certificate
  protocol,     // the peer's answer breaks HTTP or WebSocket
  too_large,    // the peer's answer exceeds a limit
  redirect,     // a redirect that must not be followed
  internal,     // out of memory or the library failed
};

enum class Step { build, resolve, connect, tls, handshake, send, receive, redirect };

struct Error {
  ErrorCode code = ErrorCode::internal;
  Step step = Step::build;
  std::string text;
};

}  // namespace qm::net
