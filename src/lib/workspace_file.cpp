/*
 * Loads, saves and clears one JSON text file under the client data folder. Both text loaders
 * answer "null" for a missing or malformed file, and workspace_load parses that same text.
 * WorkspaceReader keeps the last raw bytes beside their checked form.
 */
#include "workspace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data_dir.h"
#include "json_canonical.h"

namespace qm {

std::filesystem::path workspace_layout_path() { return client_data_dir() / "workspace_layout.json"; }

std::string workspace_load_text() {
  auto text = read_file(workspace_layout_path());
  if (!text || !make_compact_json(*text)) return "null";
  return std::move(*text);
}

std::string WorkspaceReader::load_text() {
  auto text = read_file(workspace_layout_path());
  if (!text) return "null";
  std::lock_guard lock(mutex_);
  // held_ keeps an empty file from matching the initially empty raw_.
  if (held_ && *text == raw_) return compact_;
  std::string compact = *text;
  if (!make_compact_json(compact)) compact = "null";
  raw_ = std::move(*text);
  compact_ = compact;
  held_ = true;
  return compact;
}

Json workspace_load() { return parse_json(workspace_load_text()).value_or(nullptr); }

Status workspace_save(const Json& layout) {
  const auto path = workspace_layout_path();
  if (auto made = create_private_dir(path.parent_path()); !made) return made;
  return write_file_atomically(path, to_pretty(layout));
}

Status workspace_clear() {
  const auto path = workspace_layout_path();
  struct stat st {};
  // lstat sees a dangling link too, and unlink removes the link, not its target.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (::unlink(path.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace qm
