#pragma once
// The application shell: the GTK main loop, the shared web context, the windows by label,
// the event queue's drain, and the page's calls into native code.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "base/dispatcher.h"
#include "event_queue.h"
#include "gobject_ptr.h"
#include "opener.h"
#include "web_window.h"
#include "window_options.h"

namespace qm::shell {

class AppShell {
 public:
  AppShell(AppContext context, Dispatcher& dispatcher, std::shared_ptr<EventQueue> queue, const Opener& opener,
           bool automation);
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
  void drain(std::deque<QueueItem>&& items);
  // Events for a window wait while its last batch still runs in the page, so a busy page
  // gets fewer, larger batches and never more than one at a time. An answer waits for
  // the events queued before it and goes out right after the batch that carries them.
  // An event's share of the backlog returns once every batch that carries it has run.
  struct HeldEvent {
    std::string text;
    Backlog::Charge charge;
  };
  using Entries = std::vector<std::shared_ptr<const HeldEvent>>;
  struct WaitingReply {
    std::size_t after;  // held events ahead of it
    ReplyDelivery reply;
  };
  struct Delivery {
    Entries held;
    std::deque<WaitingReply> replies;
    int in_flight = 0;
  };
  // force: everything held goes now, batch in flight or not (the windows are going).
  void send_held(bool force);
  static void on_batch_done(GObject* source, GAsyncResult* result, gpointer data);
  void begin_shutdown();
  void hook_finished();
  void settle_then_exit();
  [[noreturn]] void exit_now();
  static void on_hook_done(GObject* source, GAsyncResult* result, gpointer self);

  AppContext context_;
  Dispatcher& dispatcher_;
  std::shared_ptr<EventQueue> queue_;
  const Opener& opener_;
  bool automation_;

  Ref<WebKitWebContext> web_context_;
  Ref<WebKitSettings> settings_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::vector<std::unique_ptr<WebWindow>> closed_;  // released on the next idle
  std::uint64_t window_ids_ = 0;
  std::uint64_t listener_ids_ = 0;
  std::uint64_t automation_windows_ = 0;
  bool main_given_to_automation_ = false;

  std::map<std::uint64_t, Delivery> deliveries_;  // by window id
  bool send_scheduled_ = false;

  bool shutting_down_ = false;
  int hooks_pending_ = 0;
  guint hook_timeout_ = 0;
  bool settling_ = false;
};

}  // namespace qm::shell
