#pragma once
// The OMS connection and session shared by every window.
#include <filesystem>
#include <memory>

#include "../lib/result.h"

namespace qm {

class OmsClient {
 public:
  // Reads the saved session at auth_path and builds the HTTP client.
  static Result<std::shared_ptr<OmsClient>> create(std::filesystem::path auth_path);

  const std::filesystem::path& auth_path() const { return auth_path_; }

 private:
  explicit OmsClient(std::filesystem::path auth_path) : auth_path_(std::move(auth_path)) {}
  std::filesystem::path auth_path_;
};

}  // namespace qm
