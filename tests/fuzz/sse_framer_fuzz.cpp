// The event-stream framer and block reader: any bytes, cut anywhere, give the same
// blocks as the bytes pushed whole, and every block is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "base/unicode.h"
#include "sse/sse_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 17;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr std::size_t kLimit = 4096;  // small, so the limit is reached too

  std::vector<std::string> whole;
  qm::SseFramer one(kLimit);
  const bool whole_ok = one.push(body, whole);

  std::vector<std::string> pieces, got;
  qm::SseFramer cut(kLimit);
  bool cut_ok = true;
  for (std::size_t at = 0; at < body.size() && cut_ok; at += step) {
    got.clear();
    cut_ok = cut.push(body.substr(at, step), got);
    pieces.insert(pieces.end(), got.begin(), got.end());
  }
  if (whole_ok && cut_ok && pieces != whole) __builtin_trap();
  for (const auto& block : pieces) {
    if (!qm::valid_utf8(block)) __builtin_trap();
    if (auto text = qm::sse_block_data(block)) {
      if (auto value = qm::parse_json(*text)) (void)qm::to_compact(*value);
    }
  }
  return 0;
}
