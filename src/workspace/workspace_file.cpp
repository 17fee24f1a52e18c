/*
 * Stores one JSON value as a file in the client data directory and reads it back as compact text
 * or as a parsed value. Saving measures the layout first and writes its pretty form; loading
 * compacts that again and answers null where it can't. WorkspaceReader keeps the last file's bytes
 * beside their compact form, under a mutex.
 */
#include "workspace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/data_dir.h"
#include "base/json_canonical.h"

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
  // Without held_, an empty file would equal the initial raw_ and return the still empty compact_
  // unchecked.
  if (held_ && *text == raw_) return compact_;
  // Compacts a copy, because raw_ must keep the file's exact bytes for the next comparison.
  std::string compact = *text;
  // The "null" of a malformed file is remembered too, so the same bytes are not checked again.
  if (!make_compact_json(compact)) compact = "null";
  raw_ = std::move(*text);
  compact_ = compact;
  held_ = true;
  return compact;
}

Json workspace_load() { return parse_json(workspace_load_text()).value_or(nullptr); }

namespace {

// What the pretty form adds to the compact one: a line break and the indent before every
// member or element and before the closing bracket, and a blank after every colon.
std::size_t pretty_extra(const Json& value, std::size_t level) {
  if (!value.is_structured() || value.empty()) return 0;
  const std::size_t n = value.size();
  // For {"a":[1,2]} the object adds 1*3+1+0+1 = 5 and the array, at level 1, 2*5+1+2 = 13, so 11
  // compact bytes become 29.
  std::size_t extra = n * (1 + 2 * (level + 1)) + 1 + 2 * level + (value.is_object() ? n : 0);
  for (const auto& child : value) extra += pretty_extra(child, level + 1);
  return extra;
}

Status check_layout_size(const LayoutSize& size) {
  if (size.compact > kMaxLayoutBytes) {
    return fail("the workspace layout is too large to save: " + std::to_string(size.compact) + " bytes, at most " +
                std::to_string(kMaxLayoutBytes));
  }
  // Both limits must be passed: 100000 pretty bytes from 10000 compact ones are accepted, being
  // under 160000.
  if (size.pretty > kFreeLayoutFileBytes && size.pretty > kMaxLayoutGrowth * size.compact) {
    return fail("the workspace layout nests too deeply to save: its file would be " + std::to_string(size.pretty) +
                " bytes for " + std::to_string(size.compact) + " bytes of layout");
  }
  return {};
}

}  // namespace

LayoutSize layout_size(const Json& layout) {
  const std::size_t compact = to_compact(layout).size();
  // The pretty size is computed without building that text, so a layout can be refused before it
  // is made.
  return {compact, compact + pretty_extra(layout, 0)};
}

Status workspace_save(const Json& layout) {
  if (auto fits = check_layout_size(layout_size(layout)); !fits) return fits;
  const auto path = workspace_layout_path();
  if (auto made = create_private_dir(path.parent_path()); !made) return made;
  return write_file_atomically(path, to_pretty(layout));
}

Status workspace_clear() {
  const auto path = workspace_layout_path();
  struct stat st {};
  // A missing file counts as cleared. lstat does not follow symbolic links, so even a dangling
  // link is found, and unlink removes the link itself.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (::unlink(path.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace qm
