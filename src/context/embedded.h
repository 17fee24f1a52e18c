#pragma once
// Files compiled into the executable at build time.
#include <cstddef>
#include <span>
#include <string_view>

namespace qm::embedded {

struct Asset {
  std::string_view key;                    // "/index.html", "/assets/index-{hash}.js", ...
  std::span<const unsigned char> brotli;   // the file, Brotli-compressed
  std::size_t size;                        // its size once decompressed
  std::string_view script_hash;            // "'sha256-...'" for scripts, else empty
};

std::span<const Asset> assets();

extern const unsigned char* const kCaBundle;
extern const std::size_t kCaBundleSize;

}  // namespace qm::embedded
