/*
 * Checks links and paths, then starts asynchronous GIO calls whose end is reported through done. A
 * heap-allocated Pending carries done through GLib's data pointer, and each finish callback first
 * takes it back into a unique_ptr, which frees it on every way out. Refusals call done before the
 * public method returns, so callers must be ready for that.
 */
#include "opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "gobject_ptr.h"
#include "net/url.h"

namespace qm::shell {
namespace {

struct Pending {
  Opener::Done done;
  std::string fallback_uri;  // for reveal: the folder to open when D-Bus fails
};

void finish_launch(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  ErrorSlot error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) {
    pending->done({});
  } else {
    pending->done(fail(std::string("failed to open: ") + error.message()));
  }
}

void launch(const std::string& uri, Opener::Done done) {
  auto* pending = new Pending{std::move(done), {}};
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, finish_launch, pending);
}

void finish_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  ErrorSlot error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
  if (reply != nullptr) {
    g_variant_unref(reply);
    pending->done({});
    return;
  }
  // The session bus call failed, so the folder is opened instead. launch makes a Pending of its
  // own; this one lives until the return, which keeps fallback_uri valid during the call.
  launch(pending->fallback_uri, std::move(pending->done));
}

}  // namespace

bool Opener::is_openable_url(std::string_view url) {
  const auto scheme = net::scheme_of(url);
  if (!scheme || url.size() > 8192) return false;
  const auto colon = scheme->size();
  if (scheme == "http" || scheme == "https") return url.substr(colon).starts_with("://") && url.size() > colon + 3;
  if (scheme == "mailto" || scheme == "tel") return url.size() > colon + 1;
  return false;
}

void Opener::open_url(const std::string& url, Done done) const {
  if (!is_openable_url(url)) {
    done(fail("only http, https, mailto and tel links can be opened"));
    return;
  }
  // Control characters have no place in a link handed to another program.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    done(fail("the link contains control characters"));
    return;
  }
  launch(url, std::move(done));
}

void Opener::reveal_item_in_dir(const std::string& path, Done done) const {
  std::error_code ec;
  const std::filesystem::path item(path);
  if (path.empty() || !item.is_absolute()) {
    done(fail("the path must be absolute"));
    return;
  }
  // With ec given, exists does not throw; an error while looking counts as not existing.
  if (!std::filesystem::exists(item, ec)) {
    done(fail("the path does not exist: " + path));
    return;
  }
  GChars item_uri(g_filename_to_uri(item.c_str(), nullptr, nullptr));
  // "/a/b.txt" gives "/a", while "/a/b/" with its trailing slash gives "/a/b".
  GChars folder_uri(g_filename_to_uri(item.parent_path().c_str(), nullptr, nullptr));
  if (!item_uri || !folder_uri) {
    done(fail("the path cannot be expressed as a file URI"));
    return;
  }
  auto* pending = new Pending{std::move(done), folder_uri.get()};
  ErrorSlot error;
  auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    // No callback will run on this path, so ownership is taken back here.
    std::unique_ptr<Pending> owned(pending);
    launch(owned->fallback_uri, std::move(owned->done));
    return;
  }
  const char* uris[] = {item_uri.get(), nullptr};
  // After 5000 ms without an answer finish_show_items gets an error and opens the folder. The
  // "^as" format copies the strings, so uris may go out of scope.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, finish_show_items, pending);
}

}  // namespace qm::shell
