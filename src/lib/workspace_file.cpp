#include "workspace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data_dir.h"

namespace qm {

std::filesystem::path workspace_layout_path() { return client_data_dir() / "workspace_layout.json"; }

Json workspace_load() {
  const auto text = read_file(workspace_layout_path());
  if (!text) return nullptr;
  auto value = parse_json(*text);
  if (!value) return nullptr;
  return std::move(*value);
}

Status workspace_save(const Json& layout) {
  const auto path = workspace_layout_path();
  if (auto made = create_private_dir(path.parent_path()); !made) return made;
  return write_file_atomically(path, to_pretty(layout));
}

Status workspace_clear() {
  const auto path = workspace_layout_path();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (::unlink(path.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace qm
