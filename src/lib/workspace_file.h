#pragma once
// The workspace layout file: an opaque JSON value the page stores between runs.
#include <filesystem>

#include "json_text.h"

namespace qm {

std::filesystem::path workspace_layout_path();

// The stored value; null for a missing, unreadable or malformed file. Never fails.
Json workspace_load();
// The same as compact JSON text; the file the program wrote is passed on without being
// rebuilt.
std::string workspace_load_text();
Status workspace_save(const Json& layout);
Status workspace_clear();

}  // namespace qm
