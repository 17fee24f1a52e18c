#pragma once
// Files compiled into the executable at build time.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace qm::embedded {

struct Asset {
  std::string_view key;                   // "/index.html", "/assets/index-{hash}.js", ...
  std::span<const unsigned char> brotli;  // the file, Brotli-compressed
  std::size_t size;                       // its size once decompressed
  std::string_view script_hash;           // "'sha256-...'" for scripts, else empty
};

std::span<const Asset> assets();

// The application configuration, from config/app.json at build time.
struct WindowEntry {
  std::string_view label, url, title;
  int width, height, min_width, min_height;
};
struct AppConfig {
  std::string_view product_name, version, identifier;
  WindowEntry main_window;
  std::vector<std::string_view> permitted_windows;
};
const AppConfig& app_config();

}  // namespace qm::embedded
