// The workspace loader: any file loads as a value or as null (never with a NUL byte in
// it), and a loaded value saves and loads back unchanged, in a file never many times its
// size; one that would be is refused and the file left as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/data_dir.h"
#include "base/json_text.h"
#include "workspace/workspace_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char dir[] = "/tmp/qm-fuzz-workspace-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  setenv("APPDATA", dir, 1);
  std::atexit([] { std::filesystem::remove_all(dir); });
  // The data folder itself comes from the first save.
  if (!qm::workspace_save(qm::Json::object())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(qm::workspace_layout_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const qm::Json loaded = qm::workspace_load();
  if (loaded.is_null()) return 0;
  if (std::memchr(data, 0, size) != nullptr) __builtin_trap();
  const auto sizes = qm::layout_size(loaded);
  if (sizes.compact != qm::to_compact(loaded).size() || sizes.pretty != qm::to_pretty(loaded).size()) __builtin_trap();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!qm::workspace_save(loaded)) {
    const auto kept = qm::read_file(qm::workspace_layout_path());
    if (sizes.pretty <= qm::kFreeLayoutFileBytes || kept.value_or("") != input) __builtin_trap();
    return 0;
  }
  if (sizes.pretty > std::max(qm::kFreeLayoutFileBytes, qm::kMaxLayoutGrowth * sizes.compact)) __builtin_trap();
  if (std::filesystem::file_size(qm::workspace_layout_path()) != sizes.pretty) __builtin_trap();
  if (qm::to_compact(qm::workspace_load()) != qm::to_compact(loaded)) __builtin_trap();
  return 0;
}
