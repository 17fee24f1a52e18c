#include "oms_client.h"

namespace qm {

Result<std::shared_ptr<OmsClient>> OmsClient::create(std::filesystem::path auth_path) {
  return std::shared_ptr<OmsClient>(new OmsClient(std::move(auth_path)));
}

}  // namespace qm
