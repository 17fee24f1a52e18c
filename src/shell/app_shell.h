#pragma once
// The application shell: the GTK main loop, the shared web context and the windows by
// label; the pages' messages, the event delivery and the closing each have a unit of
// their own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/dispatcher.h"
#include "close_hooks.h"
#include "context/app_context.h"
#include "event_batches.h"
#include "event_queue.h"
#include "gobject_ptr.h"
#include "message_router.h"
#include "opener.h"
#include "web_window.h"
#include "window_options.h"
#include "window_registry.h"

namespace qm::shell {

class AppShell {
 public:
  AppShell(AppContext context, Dispatcher& dispatcher, std::shared_ptr<EventQueue> queue, const Opener& opener, bool automation);
  ~AppShell();
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  // Builds the web context and opens the configured windows; the error is the report's detail.
  Status start();
  // Runs the main loop; the process ends from inside it once `main` has closed.
  void run();

  const AppContext& context() const { return context_; }
  const Opener& opener() const { return opener_; }
  EventQueue& queue() { return *queue_; }

  WebWindow* find(std::string_view label) const;
  WebWindow* find(std::uint64_t id) const;
  std::vector<std::string> labels() const;

  // Creates a window; "qm://created" or "qm://error" then goes to the creator (and the new
  // window). Returns the window, or why it could not be made.
  Result<WebWindow*> create_window(const WindowOptions& options, const std::string& creator);

  // Closing `main` ends the application (after the pages' save hook); any other window
  // is simply destroyed.
  void close_window(WebWindow& window);

  // A window-scoped event for these windows (each gets it only if it listens).
  void emit_scoped(std::vector<std::string> targets, std::string_view event, std::string payload_json);
  std::uint64_t next_listener_id() { return ++listener_ids_; }

  // May this window use the shell's own page functions (and so the opener)?
  bool permitted(std::string_view label) const { return window_permitted(context_, label); }

  // From the windows.
  void on_script_message(WebWindow& sender, JSCValue* value, WebKitScriptMessageReply* reply);
  void on_window_destroyed(WebWindow& window);
  WebKitWebView* create_automation_view();

 private:
  Result<std::string> page_url(const WindowOptions& options) const;
  Result<GtkWindow*> parent_of(const WindowOptions& options) const;
  void close_alone(WebWindow& window);
  void begin_shutdown();
  [[noreturn]] void exit_now();

  AppContext context_;
  std::shared_ptr<EventQueue> queue_;
  const Opener& opener_;
  bool automation_;

  Ref<WebKitWebContext> web_context_;
  Ref<WebKitSettings> settings_;
  WindowRegistry windows_;
  std::uint64_t window_ids_ = 0;
  std::uint64_t listener_ids_ = 0;
  std::uint64_t automation_windows_ = 0;
  bool main_given_to_automation_ = false;

  MessageRouter router_;
  EventBatches batches_;
  CloseHooks close_hooks_;
  bool shutting_down_ = false;
  // The end is past waiting for the pages' hooks: main going now changes nothing.
  bool settling_ = false;
};

}  // namespace qm::shell
