/*
 * Builds a WindowOptions from either of two sources: the application's configuration or the
 * arguments a page passes. Page arguments go through read_args, which fills a CreateArgs by way of
 * its fields() table; an error there ends the call before any options are built. options_of then
 * lays the given values over the defaults that WindowOptions declares. The configuration route
 * copies field by field instead.
 */
#include "window_options.h"

#include <cmath>

namespace qm::shell {
namespace {

// Positions use it too: they may lie up to four times this far from zero, from -65536 to 65536.
constexpr double kMaxExtent = 16384;

// An optional number in [lo, hi], rounded to the nearest whole one.
auto optional_int(double lo, double hi) {
  // The bounds are captured by value because the reader runs after optional_int has returned. A
  // missing value succeeds as an empty optional, which keeps "not given" distinct from 0.
  return [lo, hi](const Args& args, std::string_view key) -> Result<std::optional<int>> {
    auto value = args.optional_number(key);
    if (!value) return fail(value.error());
    if (!*value) return std::optional<int>();
    const double v = **value;
    // The range is tested before rounding: with bounds 1 to 16384, 0.6 is refused although it
    // would round to 1, while 1.5 passes and becomes 2.
    if (!std::isfinite(v) || v < lo || v > hi) {
      return fail(args.invalid(key, "expected a number from " + std::to_string(static_cast<long>(lo)) + " to " +
                                        std::to_string(static_cast<long>(hi))));
    }
    return std::optional<int>(static_cast<int>(std::lround(v)));
  };
}

Result<std::string> label_arg(const Args& args, std::string_view key) {
  auto label = args.text(key);
  // A failed read skips this check and is returned with its own error.
  if (label && !valid_label(*label)) {
    return fail(args.invalid(key, "a label is 1 to 128 characters of a-z, A-Z, 0-9, '-', '/', ':' and '_'"));
  }
  return label;
}

Result<std::optional<std::string>> title_arg(const Args& args, std::string_view key) {
  auto title = args.optional_text(key);
  // Bytes are counted, not characters: 600 two-byte characters make 1200 and are refused.
  if (title && *title && (*title)->size() > 1024) return fail(args.invalid(key, "the title is longer than 1024 bytes"));
  return title;
}

Result<std::optional<std::string>> parent_arg(const Args& args, std::string_view key) {
  auto parent = args.optional_text(key);
  // An empty string is refused too, since valid_label rejects it; a page asks for no owner by
  // leaving the key out.
  if (parent && *parent && !valid_label(**parent)) return fail(args.invalid(key, "not a window label"));
  return parent;
}

// What the page may give; a key it leaves out keeps the option's default.
struct CreateArgs {
  std::string label;
  std::optional<std::string> url, title;
  std::optional<int> width, height, min_width, min_height, x, y;
  std::optional<bool> resizable, focus, center, decorations, transparent, always_on_top, skip_taskbar, visible, shadow, maximized;
  std::optional<std::string> parent;

  // A new argument needs a member above, an entry here and a line in options_of; without the last,
  // its value would be read and then dropped.
  static auto fields() {
    using A = CreateArgs;
    return std::tuple{field("label", &A::label, label_arg),
                      field("url", &A::url),
                      field("title", &A::title, title_arg),
                      field("width", &A::width, optional_int(1, kMaxExtent)),
                      field("height", &A::height, optional_int(1, kMaxExtent)),
                      field("minWidth", &A::min_width, optional_int(0, kMaxExtent)),
                      field("minHeight", &A::min_height, optional_int(0, kMaxExtent)),
                      field("x", &A::x, optional_int(-kMaxExtent * 4, kMaxExtent * 4)),
                      field("y", &A::y, optional_int(-kMaxExtent * 4, kMaxExtent * 4)),
                      field("resizable", &A::resizable),
                      field("focus", &A::focus),
                      field("center", &A::center),
                      field("decorations", &A::decorations),
                      field("transparent", &A::transparent),
                      field("alwaysOnTop", &A::always_on_top),
                      field("skipTaskbar", &A::skip_taskbar),
                      field("visible", &A::visible),
                      field("shadow", &A::shadow),
                      field("maximized", &A::maximized),
                      field("parent", &A::parent, parent_arg)};
  }
};

template <class T>
void keep(T& option, const std::optional<T>& given) {
  if (given) option = *given;
}

// fullscreen and load_page have no counterpart in CreateArgs, so a window the page opens keeps
// their defaults, false and true.
WindowOptions options_of(CreateArgs a) {
  WindowOptions o;
  o.label = std::move(a.label);
  o.url = a.url.value_or("index.html");
  o.title = a.title.value_or("");
  keep(o.width, a.width);
  keep(o.height, a.height);
  keep(o.min_width, a.min_width);
  keep(o.min_height, a.min_height);
  // x and y stay optional, so a position of 0 differs from no position, and one may be given
  // without the other.
  o.x = a.x;
  o.y = a.y;
  keep(o.resizable, a.resizable);
  keep(o.focus, a.focus);
  keep(o.center, a.center);
  keep(o.decorations, a.decorations);
  keep(o.transparent, a.transparent);
  keep(o.always_on_top, a.always_on_top);
  keep(o.skip_taskbar, a.skip_taskbar);
  keep(o.visible, a.visible);
  keep(o.shadow, a.shadow);
  keep(o.maximized, a.maximized);
  o.parent = a.parent.value_or("");
  return o;
}

}  // namespace

// The limit counts bytes, which equals characters for an accepted label, since the bytes of a
// non-ASCII character fail the test below.
bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (const unsigned char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                    c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// Position, center, skip_taskbar, shadow, parent and load_page are not set here and keep their
// defaults.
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
  auto given = read_args<CreateArgs>(args);
  if (!given) return fail(given.error());
  return options_of(std::move(*given));
}

}  // namespace qm::shell
