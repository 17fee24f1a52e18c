#pragma once
// Root certificates parsed once into one OpenSSL store that every TLS context of the
// process can share: a new connection then costs no parsing, and a transfer carries no
// copy of the bundle that the library would compare on each connection reuse.
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/result.h"

typedef struct x509_store_st X509_STORE;
typedef struct ssl_ctx_st SSL_CTX;

namespace qm::embedded {

// The public root certificates (PEM), compiled into the program at build time.
extern const unsigned char* const kCaBundle;
extern const std::size_t kCaBundleSize;

}  // namespace qm::embedded

namespace qm::net {

class TrustStore {
 public:
  // Every certificate of a PEM bundle; text between them is skipped. Text without one
  // gives a store that trusts nothing.
  static Result<std::shared_ptr<const TrustStore>> from_pem(std::string_view pem);
  // The public roots built into the program, parsed once: by the first call, or by the
  // thread preload_builtin started, which a call made meanwhile waits for. Nothing parses
  // them before a TLS connection needs them: a run that makes none never holds them.
  static std::shared_ptr<const TrustStore> builtin();
  // Starts parsing the built-in roots on a thread of its own (tens of milliseconds of
  // certificate decoding), so a connection can resolve and connect meanwhile.
  static void preload_builtin();

  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Makes the context trust exactly these roots (whatever it loaded before is dropped).
  void install(SSL_CTX* ctx) const;
  std::size_t size() const { return count_; }

 private:
  TrustStore(X509_STORE* store, std::size_t count) : store_(store), count_(count) {}
  X509_STORE* store_;
  std::size_t count_;
};

}  // namespace qm::net
