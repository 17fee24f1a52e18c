/*
 * Takes typed values out of a command's JSON payload and words the rejection when one is missing
 * or of the wrong kind. The getters fetch their value through lookup, or through required where
 * the key must be present, then check its JSON kind before converting it. Failures come back as
 * results whose text names the key and the command. The read_arg specialisations at the end tie
 * each supported member type to its getter, which is how read_args reaches them.
 */
#include "args.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm {
namespace {

// Shortest round-trip digits in plain decimal notation, always with a decimal point.
std::string plain_decimal(double d) {
  // NaN and the infinities must leave here: their text has no exponent, and std::stoi below would
  // throw on it.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // the conversion cannot run out of room and ec needs no check.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, end);
  std::string out;
  if (sci[0] == '-') {
    out.push_back('-');
    sci.erase(0, 1);
  }
  const auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // The decimal point's place, counted from the first digit: 1.25e+01 gives digits 125 and point
  // 2, 1.25e-03 gives the same digits and point -2.
  const int point = std::stoi(sci.substr(e + 1)) + 1;
  const int length = static_cast<int>(digits.size());
  // The sign is already written, so negative zero comes out as -0.0.
  if (digits == "0") {
    out += "0.0";
  } else if (point >= length) {
    // 1.5e+03 has digits 15 and point 4, so two zeros follow: 1500.0.
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0) {
    // Digits 125 with point 2 split into 12.5.
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  } else {
    // Digits 125 with point -2 get two zeros in front: 0.00125. With point 0 there are none, as in
    // 0.5.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  }
  return out;
}

}  // namespace

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // The parser stores negative integers as signed and the others as unsigned; both read the same
    // in the text.
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + plain_decimal(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quote_json(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unknown";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(detail);
}

// The pointer leads into the payload itself, so it holds only while that payload lives unchanged.
Result<const Json*> Args::lookup(std::string_view key) const {
  if (payload_.bytes) {
    return fail(invalid(
        key, "command " + command_ + " expected a value for key " + std::string(key) + " but the IPC call used a bytes payload"));
  }
  // A payload that is no object, such as null or an array, counts as having no keys: optional
  // arguments come out empty and required ones are reported missing.
  if (!payload_.value.is_object()) return static_cast<const Json*>(nullptr);
  const auto it = payload_.value.find(std::string(key));
  if (it == payload_.value.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

// Only absence is rejected here. A key holding null passes, so text() then reports a null of the
// wrong type, not a missing key.
Result<const Json*> Args::required(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return fail(found.error());
  if (*found == nullptr) {
    return fail(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
  }
  return *found;
}

Result<std::string> Args::text(std::string_view key) const {
  auto v = required(key);
  if (!v) return fail(v.error());
  if (!(*v)->is_string()) return fail(invalid(key, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  // A missing key and an explicit null mean the same; the pointer test must come first.
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return fail(invalid(key, invalid_type(**v, "a string")));
  return std::optional<std::string>((*v)->get<std::string>());
}

Result<Json> Args::json(std::string_view key) const {
  auto v = required(key);
  if (!v) return fail(v.error());
  // Any kind is accepted, null included, where optional_json would give an empty optional.
  return **v;
}

Result<std::optional<Json>> Args::optional_json(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::optional<Json>{};
  return std::optional<Json>(**v);
}

Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  auto v = required(key);
  if (!v) return fail(v.error());
  if (!(*v)->is_array()) return fail(invalid(key, invalid_type(**v, "a sequence")));
  std::vector<std::string> out;
  out.reserve((*v)->size());
  for (const auto& item : **v) {
    // One wrong item rejects the whole list; the text describes the item but not its position.
    if (!item.is_string()) return fail(invalid(key, invalid_type(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::optional<double>> Args::optional_number(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::optional<double>{};
  // Integers count as numbers too, so 5 becomes 5.0; beyond 2^53 they may be rounded.
  if (!(*v)->is_number()) return fail(invalid(key, invalid_type(**v, "f64")));
  return std::optional<double>((*v)->get<double>());
}

Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::uint64_t>{};
  const Json& j = **v;
  // Tested first because is_number_integer is also true for unsigned values, and one above the
  // int64 maximum would turn negative in the branch below.
  if (j.is_number_unsigned()) return std::optional<std::uint64_t>(j.get<std::uint64_t>());
  if (j.is_number_integer()) {
    const auto i = j.get<std::int64_t>();
    if (i < 0) return fail(invalid(key, "invalid value: integer `" + std::to_string(i) + "`, expected u64"));
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(i));
  }
  // Floating point is rejected even when whole: 5.0 gives "floating point `5.0`, expected u64".
  return fail(invalid(key, invalid_type(j, "u64")));
}

Result<std::optional<bool>> Args::optional_bool(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::optional<bool>{};
  if (!(*v)->is_boolean()) return fail(invalid(key, invalid_type(**v, "a boolean")));
  return std::optional<bool>((*v)->get<bool>());
}

// The general template has no body, so a member type without a specialisation here compiles but
// fails to link, unless its field brings its own reader.
template <>
Result<std::string> read_arg<std::string>(const Args& args, std::string_view key) {
  return args.text(key);
}

template <>
Result<std::optional<std::string>> read_arg<std::optional<std::string>>(const Args& args, std::string_view key) {
  return args.optional_text(key);
}

template <>
Result<Json> read_arg<Json>(const Args& args, std::string_view key) {
  return args.json(key);
}

template <>
Result<std::optional<Json>> read_arg<std::optional<Json>>(const Args& args, std::string_view key) {
  return args.optional_json(key);
}

template <>
Result<std::vector<std::string>> read_arg<std::vector<std::string>>(const Args& args, std::string_view key) {
  return args.text_list(key);
}

template <>
Result<std::optional<double>> read_arg<std::optional<double>>(const Args& args, std::string_view key) {
  return args.optional_number(key);
}

template <>
Result<std::optional<std::uint64_t>> read_arg<std::optional<std::uint64_t>>(const Args& args, std::string_view key) {
  return args.optional_u64(key);
}

template <>
Result<std::optional<bool>> read_arg<std::optional<bool>>(const Args& args, std::string_view key) {
  return args.optional_bool(key);
}

}  // namespace qm
