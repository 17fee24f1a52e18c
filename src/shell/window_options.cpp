#include "window_options.h"

#include <cmath>

namespace qm::shell {
namespace {

constexpr double kMaxExtent = 16384;

Result<std::optional<bool>> optional_bool(const Args& args, std::string_view key) {
  auto value = args.optional_json(key);
  if (!value) return fail(value.error());
  if (!*value || (*value)->is_null()) return std::optional<bool>();
  if (!(*value)->is_boolean()) return fail(args.invalid(key, invalid_type(**value, "a boolean")));
  return std::optional<bool>((*value)->get<bool>());
}

Result<std::optional<int>> optional_int(const Args& args, std::string_view key, double lo, double hi) {
  auto value = args.optional_number(key);
  if (!value) return fail(value.error());
  if (!*value) return std::optional<int>();
  const double v = **value;
  if (!std::isfinite(v) || v < lo || v > hi) {
    return fail(args.invalid(key, "expected a number from " + std::to_string(static_cast<long>(lo)) + " to " +
                                      std::to_string(static_cast<long>(hi))));
  }
  return std::optional<int>(static_cast<int>(std::lround(v)));
}

}  // namespace

bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (const unsigned char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

WindowOptions options_from_config(const WindowConfig& config) {
  WindowOptions o;
  o.label = config.label;
  o.url = config.url;
  o.title = config.title;
  o.width = config.width;
  o.height = config.height;
  o.min_width = config.min_width;
  o.min_height = config.min_height;
  o.resizable = config.resizable;
  o.decorations = config.decorations;
  o.visible = config.visible;
  o.focus = config.focus;
  o.maximized = config.maximized;
  o.fullscreen = config.fullscreen;
  o.always_on_top = config.always_on_top;
  o.transparent = config.transparent;
  return o;
}

Result<WindowOptions> options_from_args(const Args& args) {
  WindowOptions o;
  auto label = args.text("label");
  if (!label) return fail(label.error());
  if (!valid_label(*label)) {
    return fail(args.invalid("label", "a label is 1 to 128 characters of a-z, A-Z, 0-9, '-', '/', ':' and '_'"));
  }
  o.label = std::move(*label);

  auto url = args.optional_text("url");
  if (!url) return fail(url.error());
  o.url = url->value_or("index.html");
  auto title = args.optional_text("title");
  if (!title) return fail(title.error());
  if (*title && (*title)->size() > 1024) return fail(args.invalid("title", "the title is longer than 1024 bytes"));
  o.title = title->value_or("");

  struct IntField {
    std::string_view key;
    int* target;
    double lo, hi;
  };
  int x = 0, y = 0;
  bool has_x = false, has_y = false;
  const IntField ints[] = {{"width", &o.width, 1, kMaxExtent},
                           {"height", &o.height, 1, kMaxExtent},
                           {"minWidth", &o.min_width, 0, kMaxExtent},
                           {"minHeight", &o.min_height, 0, kMaxExtent}};
  for (const auto& f : ints) {
    auto v = optional_int(args, f.key, f.lo, f.hi);
    if (!v) return fail(v.error());
    if (*v) *f.target = **v;
  }
  for (auto [key, target, flag] : {std::tuple{"x", &x, &has_x}, std::tuple{"y", &y, &has_y}}) {
    auto v = optional_int(args, key, -kMaxExtent * 4, kMaxExtent * 4);
    if (!v) return fail(v.error());
    if (*v) {
      *target = **v;
      *flag = true;
    }
  }
  if (has_x) o.x = x;
  if (has_y) o.y = y;

  struct BoolField {
    std::string_view key;
    bool* target;
  };
  const BoolField bools[] = {{"resizable", &o.resizable},      {"focus", &o.focus},
                             {"center", &o.center},            {"decorations", &o.decorations},
                             {"transparent", &o.transparent},  {"alwaysOnTop", &o.always_on_top},
                             {"skipTaskbar", &o.skip_taskbar}, {"visible", &o.visible},
                             {"shadow", &o.shadow},            {"maximized", &o.maximized}};
  for (const auto& f : bools) {
    auto v = optional_bool(args, f.key);
    if (!v) return fail(v.error());
    if (*v) *f.target = **v;
  }

  auto parent = args.optional_text("parent");
  if (!parent) return fail(parent.error());
  if (*parent && !valid_label(**parent)) return fail(args.invalid("parent", "not a window label"));
  o.parent = parent->value_or("");
  return o;
}

}  // namespace qm::shell
