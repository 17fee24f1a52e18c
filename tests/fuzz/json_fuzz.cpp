// The JSON reader: what it accepts writes back to text that reads back to the same
// text (a number too large for a double is written as null), what it refuses is refused with valid UTF-8, and a NUL byte is never
// accepted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/json_text.h"
#include "base/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = qm::parse_json(text);
  if (!value) {
    if (!qm::valid_utf8(value.error())) __builtin_trap();
    return 0;
  }
  if (std::memchr(data, 0, size) != nullptr) __builtin_trap();
  const std::string compact = qm::to_compact(*value);
  for (const auto& written : {compact, qm::to_pretty(*value)}) {
    auto again = qm::parse_json(written);
    if (!again || qm::to_compact(*again) != compact) __builtin_trap();
  }
  return 0;
}
