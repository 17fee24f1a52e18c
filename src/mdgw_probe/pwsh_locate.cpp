/*
 * Builds an ordered list of places where pwsh may be and returns the first that is a regular file.
 * find_pwsh fills a PwshSearch from the environment and find_pwsh_in walks the candidates made
 * from it. The engine folder is found separately, from one variable with a build-time fallback.
 */
#include "pwsh_locate.h"

#include <cstdlib>
#include <system_error>

#include "base/unicode.h"

#ifndef QM_DEFAULT_ENGINE_DIR
#define QM_DEFAULT_ENGINE_DIR "/opt/bramwel-runtime-engine"
#endif
#ifndef QM_PWSH_INSTALL_PATH
#define QM_PWSH_INSTALL_PATH "/opt/microsoft/powershell/7/pwsh"
#endif

namespace qm::mdgw {
namespace {

constexpr std::string_view kPwsh = "pwsh";

void add_if_absolute(std::vector<std::string>& out, std::string candidate) {
  if (!candidate.empty() && candidate.front() == '/') out.push_back(std::move(candidate));
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

bool is_present_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::string> pwsh_candidates(const PwshSearch& search) {
  std::vector<std::string> out;
  if (search.program_files) {
    add_if_absolute(out, join_path(join_path(join_path(*search.program_files, "PowerShell"), "7"), kPwsh));
  }
  if (search.local_app_data) {
    add_if_absolute(out, join_path(join_path(join_path(*search.local_app_data, "Microsoft"), "WindowsApps"), kPwsh));
  }
  for (const auto& place : search.fixed_places) add_if_absolute(out, place);
  std::string_view rest = search.path;
  for (;;) {
    const auto colon = rest.find(':');
    // An empty entry joins to the bare "pwsh", which add_if_absolute drops: "/usr/bin::/bin"
    // yields /usr/bin/pwsh and /bin/pwsh. On the last entry colon is npos, so substr takes all
    // that is left.
    add_if_absolute(out, join_path(rest.substr(0, colon), kPwsh));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

std::optional<std::string> find_pwsh_in(const PwshSearch& search) {
  for (auto& candidate : pwsh_candidates(search)) {
    if (is_present_file(candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> find_pwsh() {
  PwshSearch search;
  search.program_files = env_text("ProgramFiles");
  search.local_app_data = env_text("LOCALAPPDATA");
  search.fixed_places = {QM_PWSH_INSTALL_PATH};
  if (const char* path = std::getenv("PATH")) search.path = path;
  return find_pwsh_in(search);
}

std::string default_engine_dir() { return QM_DEFAULT_ENGINE_DIR; }

std::string runtime_engine_dir() {
  if (auto value = env_text("BRAMWEL_RUNTIME_ENGINE")) {
    const auto trimmed = trim_white_space(*value);
    // A variable holding only white space counts as unset.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return default_engine_dir();
}

}  // namespace qm::mdgw
