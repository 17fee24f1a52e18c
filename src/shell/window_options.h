#pragma once
// What a window is created with: the configured window `main`, or a window the page opens.
#include <optional>
#include <string>

#include "base/args.h"
#include "context/app_context.h"

namespace qm::shell {

struct WindowOptions {
  std::string label;
  std::string url;  // as given; resolved against the application's origin
  std::string title;
  int width = 800, height = 600;  // logical pixels
  int min_width = 0, min_height = 0;
  std::optional<int> x, y;  // logical screen position
  bool resizable = true, focus = true, center = false, decorations = true, transparent = false;
  bool always_on_top = false, skip_taskbar = false, visible = true, shadow = true;
  bool maximized = false, fullscreen = false;
  std::string parent;     // owner label, empty for none
  bool load_page = true;  // false for views that automation navigates itself
};

// Labels are short and of a fixed alphabet, so they can go into scripts and titles.
bool valid_label(std::string_view label);

WindowOptions options_from_config(const WindowConfig& config);

// The arguments of window.create; the texts are the command-argument ones.
Result<WindowOptions> options_from_args(const Args& args);

}  // namespace qm::shell
