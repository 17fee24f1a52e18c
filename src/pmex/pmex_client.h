#pragma once
// The PMEX gateway connection: base URL and session token.
#include <memory>

#include "../lib/result.h"

namespace qm {

class PmexClient {
 public:
  // The built-in gateway address and no session.
  static Result<std::shared_ptr<PmexClient>> create();

 private:
  PmexClient() = default;
};

}  // namespace qm
