/*
 * Owns the windows in a map sorted by label and delays freeing those taken out. remove() moves a
 * window from the map to closed_, and one idle callback later frees whatever has gathered there.
 * Lookups by label or id can still return a destroyed window until it is removed, whereas
 * labels(), closing_order() and related_view() pass over such windows.
 */
#include "window_registry.h"

#include <glib.h>

namespace qm::shell {

WindowRegistry::~WindowRegistry() {
  // The idle callback holds a bare pointer to this registry, so it must not run after the registry
  // is gone.
  if (release_source_ != 0) g_source_remove(release_source_);
}

WebWindow* WindowRegistry::find(std::string_view label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebWindow* WindowRegistry::find(std::uint64_t id) const {
  for (const auto& [label, window] : windows_) {
    if (window->id() == id) return window.get();
  }
  return nullptr;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, window] : windows_) {
    if (!window->is_destroyed()) out.push_back(label);
  }
  return out;
}

std::vector<WebWindow*> WindowRegistry::all() const {
  std::vector<WebWindow*> out;
  for (const auto& [label, window] : windows_) out.push_back(window.get());
  return out;
}

std::vector<WebWindow*> WindowRegistry::closing_order() const {
  // main last: it would take its owned windows along anyway.
  std::vector<WebWindow*> out;
  for (const auto& [label, window] : windows_) {
    if (label != "main" && !window->is_destroyed()) out.push_back(window.get());
  }
  if (WebWindow* main = find(std::string_view("main")); main != nullptr && !main->is_destroyed()) out.push_back(main);
  return out;
}

WebKitWebView* WindowRegistry::related_view() const {
  if (WebWindow* main = find(std::string_view("main")); main != nullptr && !main->is_destroyed()) return main->view();
  for (const auto& [label, window] : windows_) {
    if (!window->is_destroyed()) return window->view();
  }
  return nullptr;
}

WebWindow& WindowRegistry::add(std::unique_ptr<WebWindow> window) {
  // Taken before the move, which leaves `window` null.
  WebWindow& added = *window;
  windows_.emplace(added.label(), std::move(window));
  return added;
}

bool WindowRegistry::remove(WebWindow& window) {
  const auto it = windows_.find(window.label());
  // Compares the object as well as the label, so a different window held under the same label
  // stays.
  if (it == windows_.end() || it->second.get() != &window) return false;
  closed_.push_back(std::move(it->second));
  windows_.erase(it);
  // Removals made before the idle turn share one callback.
  if (release_source_ == 0) {
    release_source_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* registry = static_cast<WindowRegistry*>(self);
          // Cleared first, so that a remove() made while windows are being freed schedules a new
          // callback. Moving the list to a local keeps such a call from appending to the vector
          // under destruction.
          registry->release_source_ = 0;
          auto released = std::move(registry->closed_);
          registry->closed_.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  return true;
}

}  // namespace qm::shell
