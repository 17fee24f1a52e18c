#pragma once
// The application context: identity, the configured window, the embedded front end,
// the default icon, and which windows may call the shell's own page functions.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm {

struct WindowConfig {
  std::string label;
  std::string url;  // page of the embedded assets
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true, decorations = true, visible = true, focus = true;
  bool maximized = false, fullscreen = false, always_on_top = false, transparent = false;
};

struct Icon {
  int width = 32, height = 32;
  std::vector<std::uint8_t> rgba;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  Icon icon;
  // Window-label patterns ("*" matches any text) allowed to use the shell's page functions.
  std::vector<std::string> permitted_windows;
};

// Runs once at start-up, on the context thread.
Result<AppContext> generated_app_context();

// Whether a label matches one of the patterns.
bool label_matches(std::string_view pattern, std::string_view label);
bool window_permitted(const AppContext& context, std::string_view label);

// The shell's own page functions, by the names the page-side module calls them; a
// function outside this set is refused for every window.
bool shell_function_granted(std::string_view function);

struct ServedAsset {
  std::string bytes;
  std::string mime_type;
};

// The embedded file for a request path (query and fragment dropped); unknown paths get
// index.html.
Result<ServedAsset> serve_asset(std::string_view request_path);

std::string_view mime_type_for(std::string_view path);

}  // namespace qm
