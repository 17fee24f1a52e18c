#pragma once
// The link-and-path opener: links and folders go to the desktop's default handler,
// never through a shell.
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::shell {

class Opener {
 public:
  using Done = std::function<void(Status)>;

  // http, https, mailto and tel only.
  static bool is_openable_url(std::string_view url);

  // Opens url with the default handler; done runs on the GTK thread.
  void open_url(const std::string& url, Done done) const;

  // Shows the item selected in its folder (the file manager's D-Bus interface, else the
  // folder itself with the default handler); done runs on the GTK thread.
  void reveal_item_in_dir(const std::string& path, Done done) const;
};

}  // namespace qm::shell
