/*
 * Builds the start-up context from the embedded configuration and answers the questions asked of
 * it later. The context carries the window patterns that window_permitted tests through
 * label_matches, while the granted shell functions are one constant list for all windows. Serving
 * a page file needs no context: it reads the embedded table, unpacks the entry and names its type.
 */
#include "app_context.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cmath>

#include "embedded.h"

namespace qm {
namespace {

Icon make_icon() {
  // A filled disc of the accent colour on the sign-in background.
  Icon icon;
  // Four bytes per pixel, row by row: 32 * 32 * 4 = 4096.
  icon.rgba.resize(static_cast<std::size_t>(icon.width * icon.height * 4));
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      // The half steps measure from the pixel's centre. The fixed 16 is the middle of a 32-pixel
      // side, so another icon size needs another number here. At y = 16, x = 8 lies about 7.5 away
      // and is inside the disc, while x = 7 lies about 8.5 away and is outside.
      const double dx = x + 0.5 - 16.0, dy = y + 0.5 - 16.0;
      const bool disc = std::sqrt(dx * dx + dy * dy) <= 8.0;
      auto* p = &icon.rgba[static_cast<std::size_t>((y * icon.width + x) * 4)];
      p[0] = disc ? 0x3B : 0x0B;
      p[1] = disc ? 0xA1 : 0x0F;
      p[2] = disc ? 0xFF : 0x14;
      p[3] = 0xFF;
    }
  }
  return icon;
}

constexpr std::string_view kGrantedFunctions[] = {
    // application, events, paths, images, resources, menus: the shell's default set
    "app.name",
    "app.version",
    "app.identifier",
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // read-only window and web-view queries
    "window.get_all",
    "window.exists",
    "window.title",
    "window.inner_size",
    "window.outer_size",
    "window.inner_position",
    "window.outer_position",
    "window.scale_factor",
    "window.is_maximized",
    "window.is_minimized",
    "window.is_visible",
    "window.is_focused",
    "window.cursor_position",
    "window.current_monitor",
    // creating windows
    "window.create",
    // window operations
    "window.center",
    "window.close",
    "window.hide",
    "window.maximize",
    "window.minimize",
    "window.unminimize",
    "window.set_always_on_top",
    "window.set_cursor_icon",
    "window.set_focus",
    "window.set_ignore_cursor_events",
    "window.set_position",
    "window.set_size",
    "window.set_title",
    "window.show",
    "window.start_dragging",
    "window.toggle_maximize",
    // opener
    "opener.open_url",
    "opener.reveal_item_in_dir",
};

}  // namespace

// The whole label must match, not a part of it. Going back to the latest star is enough, as an
// earlier one never needs to take more. For "a*c" and "abcc", the star first takes nothing, then
// "b", then "bc", and the last c ends both texts.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with "*" only.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    // Tested before the literal comparison, so a star in the pattern is a wildcard even where the
    // label has a star too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p, ++l;
    } else if (star != std::string_view::npos) {
      // Mismatch: the star takes one more character of the label, and the rest of the pattern is
      // tried again from there.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means no match: "main2" does not match the label "main".
  return p == pattern.size();
}

bool window_permitted(const AppContext& context, std::string_view label) {
  // An empty pattern list permits no window.
  return std::any_of(context.permitted_windows.begin(), context.permitted_windows.end(),
                     [&](const std::string& pattern) { return label_matches(pattern, label); });
}

bool shell_function_granted(std::string_view function) {
  // An exact, case-sensitive comparison, so the order of the list has no effect.
  return std::find(std::begin(kGrantedFunctions), std::end(kGrantedFunctions), function) != std::end(kGrantedFunctions);
}

Result<AppContext> generated_app_context() {
  const auto& cfg = embedded::app_config();
  AppContext ctx;
  ctx.product_name = cfg.product_name;
  ctx.version = cfg.version;
  ctx.identifier = cfg.identifier;
  // Only label, page, title and sizes come from the configuration; the other settings keep the
  // defaults of WindowConfig.
  WindowConfig main;
  main.label = cfg.main_window.label;
  main.url = cfg.main_window.url;
  main.title = cfg.main_window.title;
  main.width = cfg.main_window.width;
  main.height = cfg.main_window.height;
  main.min_width = cfg.main_window.min_width;
  main.min_height = cfg.main_window.min_height;
  ctx.windows.push_back(std::move(main));
  ctx.icon = make_icon();
  ctx.permitted_windows.assign(cfg.permitted_windows.begin(), cfg.permitted_windows.end());
  // Stops the start-up here instead of letting each page request fail later.
  if (embedded::assets().empty()) return fail("the embedded front end is empty");
  return ctx;
}

std::string_view mime_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  // Takes the text after the last dot, so "/assets/app.min.js" gives "js". The comparison is
  // case-sensitive: "JS" falls through to the general binary type.
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"}, {"css", "text/css"},
      {"json", "application/json"}, {"svg", "image/svg+xml"},     {"png", "image/png"},       {"ico", "image/vnd.microsoft.icon"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},       {"webp", "image/webp"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},        {"txt", "text/plain"},
      {"map", "application/json"},  {"wasm", "application/wasm"},
  };
  for (const auto& e : kTypes) {
    if (e.ext == ext) return e.type;
  }
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(std::string_view request_path) {
  std::string_view path = request_path;
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  const auto table = embedded::assets();
  // Keys start with a slash and are compared exactly, so a path without its leading slash is not
  // found and gets the fallback.
  auto it = std::find_if(table.begin(), table.end(), [&](const embedded::Asset& a) { return a.key == path; });
  if (it == table.end()) {
    it = std::find_if(table.begin(), table.end(), [](const embedded::Asset& a) { return a.key == "/index.html"; });
    if (it == table.end()) return fail("asset not found");
  }
  ServedAsset out;
  out.bytes.resize(it->size);
  // Works both ways: it tells the decoder how much room there is and comes back with the bytes
  // written. A file that unpacks to fewer bytes than recorded is therefore refused as well.
  std::size_t decoded = it->size;
  if (BrotliDecoderDecompress(it->brotli.size(), it->brotli.data(), &decoded, reinterpret_cast<uint8_t*>(out.bytes.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != it->size) {
    return fail("asset could not be decompressed");
  }
  // Uses the key that was found, not the path asked for, so an unknown "/orders" is served as
  // text/html.
  out.mime_type = std::string(mime_type_for(it->key));
  return out;
}

}  // namespace qm
