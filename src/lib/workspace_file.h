#pragma once
// The workspace layout file: an opaque JSON value the page stores between runs.
#include <filesystem>
#include <mutex>
#include <string>

#include "json_text.h"

namespace qm {

std::filesystem::path workspace_layout_path();

// The stored value; null for a missing, unreadable or malformed file. Never fails.
Json workspace_load();
// The same as compact JSON text; the file the program wrote is passed on without being
// rebuilt.
std::string workspace_load_text();

// workspace_load_text that remembers the last file it read: a file whose bytes have not
// changed is read and compared, not checked again.
class WorkspaceReader {
 public:
  std::string load_text();

 private:
  std::mutex mutex_;
  bool held_ = false;
  std::string raw_;
  std::string compact_;
};
Status workspace_save(const Json& layout);
Status workspace_clear();

}  // namespace qm
