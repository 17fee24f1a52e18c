#pragma once
// The workspace layout file: an opaque JSON value the page stores between runs.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/json_text.h"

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

// Layouts larger than this are refused: a real workspace is a few tens of kilobytes, and
// the page keeps the same record in browser storage as well.
inline constexpr std::size_t kMaxLayoutBytes = 4u << 20;
// The pretty form indents every line by its depth, so a deeply nested value grows many
// times over; its file may be at most this many times the compact layout, or this small.
inline constexpr std::size_t kMaxLayoutGrowth = 16;
inline constexpr std::size_t kFreeLayoutFileBytes = 64u << 10;

// Sizes of the layout's compact text and of the file its pretty form makes.
struct LayoutSize {
  std::size_t compact = 0;
  std::size_t pretty = 0;
};
LayoutSize layout_size(const Json& layout);

// Refuses a layout over the limits above and leaves the saved file as it was.
Status workspace_save(const Json& layout);
Status workspace_clear();

}  // namespace qm
