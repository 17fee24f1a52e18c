#pragma once
// Where PowerShell 7 and the runtime engine live on this machine. Both read the
// environment (and the file system) anew on every call and keep nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mdgw {

// Folder + name with one "/" between them, none when the folder is empty or already ends
// in "/".
std::string join_path(std::string_view folder, std::string_view name);

// An existing regular file, links followed (a folder or a dangling link does not count).
bool is_present_file(const std::filesystem::path& path);

// What the search looks at, so the order can be tested without touching the process.
struct PwshSearch {
  std::optional<std::string> program_files;   // $ProgramFiles
  std::optional<std::string> local_app_data;  // $LOCALAPPDATA
  std::vector<std::string> fixed_places;      // absolute candidates after those two
  std::string path;                           // $PATH, raw
};

// The candidates in search order. Relative candidates are left out: a program planted in
// the current folder must never be picked up.
std::vector<std::string> pwsh_candidates(const PwshSearch& search);

// The first candidate present, or none.
std::optional<std::string> find_pwsh_in(const PwshSearch& search);

// The search over the process environment and the built-in places.
std::optional<std::string> find_pwsh();

// $BRAMWEL_RUNTIME_ENGINE trimmed, else the built-in default folder.
std::string runtime_engine_dir();

// The built-in default engine folder (a build setting).
std::string default_engine_dir();

}  // namespace qm::mdgw
