// The argument rules: every accessor, and the declared-record reader, on any JSON payload
// answers a value or a text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/args.h"
#include "base/unicode.h"

namespace {

// One field of each kind, for the declared-record reader.
struct Declared {
  std::string a;
  std::optional<std::string> b;
  qm::Json c;
  std::optional<qm::Json> d;
  std::vector<std::string> list;
  std::optional<double> e;
  std::optional<std::uint64_t> f;
  std::optional<bool> g;
  static auto fields() {
    using qm::field;
    return std::tuple{field("a", &Declared::a), field("b", &Declared::b),       field("c", &Declared::c),
                      field("d", &Declared::d), field("list", &Declared::list), field("e", &Declared::e),
                      field("f", &Declared::f), field("g", &Declared::g)};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qm::Payload payload;
  auto value = qm::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (value) {
    payload.value = std::move(*value);
  } else {
    payload.bytes = (size % 2) == 1;  // the raw-bytes form, else an empty object
  }
  const qm::Args args("fuzz_command", payload);
  const auto check = [](const auto& result) {
    if (!result && !qm::valid_utf8(result.error())) __builtin_trap();
  };
  for (const char* key : {"a", "serverUrl", "list", ""}) {
    check(args.text(key));
    check(args.optional_text(key));
    check(args.json(key));
    check(args.optional_json(key));
    check(args.text_list(key));
    check(args.optional_number(key));
    check(args.optional_u64(key));
    check(args.optional_bool(key));
    check(args.required(key));
  }
  check(qm::read_args<Declared>(args));
  (void)qm::describe_unexpected(payload.value);
  return 0;
}
