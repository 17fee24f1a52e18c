#include "tls_roots.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <future>
#include <mutex>
#include <system_error>

namespace qm::net {

Result<std::shared_ptr<const TrustStore>> TrustStore::from_pem(std::string_view pem) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  if (!store) return fail("out of memory");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return fail("out of memory");
  std::unique_ptr<STACK_OF(X509_INFO), void (*)(STACK_OF(X509_INFO)*)> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr),
      [](STACK_OF(X509_INFO) * s) { sk_X509_INFO_pop_free(s, X509_INFO_free); });
  std::size_t count = 0;
  if (infos) {
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
      if (info->x509 != nullptr && X509_STORE_add_cert(store.get(), info->x509) == 1) ++count;
    }
  }
  // The library sets this on the stores it builds itself; a chain may end at any root
  // in the store.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return std::shared_ptr<const TrustStore>(new TrustStore(store.release(), count));
}

namespace {

using StorePtr = std::shared_ptr<const TrustStore>;

StorePtr parse_builtin() {
  auto parsed =
      TrustStore::from_pem(std::string_view(reinterpret_cast<const char*>(embedded::kCaBundle), embedded::kCaBundleSize));
  return parsed ? *parsed : nullptr;
}

// Immutable once built; a failed parse leaves it null and callers refuse to go on.
struct BuiltinRoots {
  std::once_flag started;
  std::shared_future<StorePtr> parsed;
};

BuiltinRoots& builtin_roots() {
  static BuiltinRoots roots;
  return roots;
}

void start_parse(bool on_own_thread) {
  auto& roots = builtin_roots();
  std::call_once(roots.started, [&] {
    if (on_own_thread) {
      // The library reads its configuration and the environment here, on the caller's
      // thread, not on the parser's while the caller goes on (and may change the environment).
      OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
      try {
        roots.parsed = std::async(std::launch::async, parse_builtin).share();
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the first use parses them instead.
      }
    }
    roots.parsed = std::async(std::launch::deferred, parse_builtin).share();
  });
}

}  // namespace

StorePtr TrustStore::builtin() {
  start_parse(false);
  // A copy of its own per caller: the shared state is safe to wait on from many threads.
  const std::shared_future<StorePtr> parsed = builtin_roots().parsed;
  return parsed.get();
}

// Called as each https hop begins: after the first, only the once-check.
void TrustStore::preload_builtin() { start_parse(true); }

TrustStore::~TrustStore() { X509_STORE_free(store_); }

void TrustStore::install(SSL_CTX* ctx) const { SSL_CTX_set1_cert_store(ctx, store_); }

}  // namespace qm::net
