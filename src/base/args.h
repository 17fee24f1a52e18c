#pragma once
// Taking a command's arguments out of its payload, with the texts the page shows when a
// key is missing or of the wrong kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json_text.h"

namespace qm {

// What the page sent: a JSON object of named arguments, or raw bytes.
struct Payload {
  Json value = Json::object();
  bool bytes = false;
};

// Describes a JSON value the way the page's error texts do: "integer `5`",
// "floating point `1.5`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const Json& value);

// "invalid type: {unexpected}, expected {expected}".
std::string invalid_type(const Json& value, std::string_view expected);

class Args {
 public:
  Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<Json> json(std::string_view key) const;
  Result<std::optional<Json>> optional_json(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  Result<std::optional<bool>> optional_bool(std::string_view key) const;

  // The raw value of a required key, or the rejection for its absence; for kinds that
  // their own module reads (records).
  Result<const Json*> required(std::string_view key) const;

  // "invalid args `{key}` for command `{command}`: {detail}".
  std::string invalid(std::string_view key, std::string_view detail) const;

 private:
  // nullptr when the key is missing; rejects only for a bytes payload.
  Result<const Json*> lookup(std::string_view key) const;

  std::string command_;
  const Payload& payload_;
};

// A command's arguments as one record: each field names its key and the member it fills,
// and read_args takes them in the order given; the first that fails rejects the call.
// The member's type picks the rule:
//   std::string                   required text
//   std::optional<std::string>    optional text
//   Json                          required JSON value
//   std::optional<Json>           optional JSON value
//   std::vector<std::string>      required list of texts
//   std::optional<double>         optional number
//   std::optional<std::uint64_t>  optional unsigned integer
//   std::optional<bool>           optional boolean
// A field may bring its own reader (a record, a range) built on the ones above.
template <class T>
Result<T> read_arg(const Args& args, std::string_view key);
template <>
Result<std::string> read_arg<std::string>(const Args&, std::string_view);
template <>
Result<std::optional<std::string>> read_arg<std::optional<std::string>>(const Args&, std::string_view);
template <>
Result<Json> read_arg<Json>(const Args&, std::string_view);
template <>
Result<std::optional<Json>> read_arg<std::optional<Json>>(const Args&, std::string_view);
template <>
Result<std::vector<std::string>> read_arg<std::vector<std::string>>(const Args&, std::string_view);
template <>
Result<std::optional<double>> read_arg<std::optional<double>>(const Args&, std::string_view);
template <>
Result<std::optional<std::uint64_t>> read_arg<std::optional<std::uint64_t>>(const Args&, std::string_view);
template <>
Result<std::optional<bool>> read_arg<std::optional<bool>>(const Args&, std::string_view);

template <class T>
struct ArgOf {
  Result<T> operator()(const Args& args, std::string_view key) const { return read_arg<T>(args, key); }
};

template <class S, class T, class Read>
struct Field {
  std::string_view key;
  T S::*member;
  Read read;
};

template <class S, class T>
constexpr Field<S, T, ArgOf<T>> field(std::string_view key, T S::*member) {
  return {key, member, {}};
}

template <class S, class T, class Read>
constexpr Field<S, T, Read> field(std::string_view key, T S::*member, Read read) {
  return {key, member, std::move(read)};
}

template <class S, class... Fields>
Result<S> read_fields(const Args& args, const Fields&... fields) {
  S out{};
  std::string error;
  const auto take = [&](const auto& f) {
    auto value = f.read(args, f.key);
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    out.*f.member = std::move(*value);
    return true;
  };
  (void)take;  // a record of no fields reads nothing
  if (!(take(fields) && ...)) return fail(std::move(error));
  return out;
}

// A record of no arguments: reads from any payload.
struct NoArgs {
  static std::tuple<> fields() { return {}; }
};

// The record S from the fields its static fields() lists.
template <class S>
Result<S> read_args(const Args& args) {
  return std::apply([&](const auto&... f) { return read_fields<S>(args, f...); }, S::fields());
}

// A required key whose value is a record its own module parses; the parser's text
// becomes the detail of the rejection.
template <class T>
auto record_arg(Result<T> (*parse)(const Json&)) {
  return [parse](const Args& args, std::string_view key) -> Result<T> {
    auto raw = args.required(key);
    if (!raw) return fail(raw.error());
    auto parsed = parse(**raw);
    if (!parsed) return fail(args.invalid(key, parsed.error()));
    return parsed;
  };
}

}  // namespace qm
