#pragma once
// The application's windows by label. A destroyed window leaves the registry at once but
// is freed on the next idle turn, since it goes from inside its own signal emission.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web_window.h"

namespace qm::shell {

class WindowRegistry {
 public:
  WindowRegistry() = default;
  ~WindowRegistry();
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  WebWindow* find(std::string_view label) const;
  WebWindow* find(std::uint64_t id) const;
  bool contains(std::string_view label) const { return windows_.contains(label); }
  std::size_t size() const { return windows_.size(); }
  // Labels of the windows not yet destroyed, in label order.
  std::vector<std::string> labels() const;
  // Every window held, destroyed or not, in label order.
  std::vector<WebWindow*> all() const;
  // The windows not yet destroyed, the owned ones first and `main` last.
  std::vector<WebWindow*> closing_order() const;
  // The view a new one shares its web process with: main's, else any live window's.
  WebKitWebView* related_view() const;

  WebWindow& add(std::unique_ptr<WebWindow> window);
  // Takes a destroyed window out; false when it was not the one held under its label.
  bool remove(WebWindow& window);

 private:
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::vector<std::unique_ptr<WebWindow>> closed_;  // released on the next idle
  unsigned release_source_ = 0;
};

}  // namespace qm::shell
