#pragma once
// What a transport reports when an exchange fails: a kind callers can branch on, the step
// that failed, and the text shown to the user (never carrying headers or secrets).
#include <optional>
#include <string>
#include <utility>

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

// A client's failure, as it travels up to the command: the client's own words, and the
// transport's error when the exchange itself failed, its code and step kept so that a
// caller can branch on them rather than on the words.
struct ClientError {
  // A refusal by the client's own rules; the text is the whole message.
  ClientError(std::string text) : what(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  // A failed exchange: what the client was doing, and why the transport gave up.
  ClientError(std::string doing, Error transport) : what(std::move(doing)), cause(std::move(transport)) {}

  std::string what;
  std::optional<Error> cause;

  bool is(ErrorCode code) const { return cause && cause->code == code; }
};

// The text the user sees: "{what}: {transport text}" for a failed exchange.
inline std::string error_text(const ClientError& e) { return e.cause ? e.what + ": " + e.cause->text : e.what; }

}  // namespace qm::net
