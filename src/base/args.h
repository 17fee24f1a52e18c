#pragma once
// Taking a command's arguments out of its payload, with the texts the page shows when a
// key is missing or of the wrong kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

}  // namespace qm
