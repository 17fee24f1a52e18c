#pragma once
// One window of the application: a GTK window holding one web view, its own content
// manager (so every message names its sender), and the window's listener table.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/result.h"
#include "gobject_ptr.h"
#include "window_options.h"

namespace qm::shell {

class AppShell;

struct PhysicalSize {
  int width = 0, height = 0;
};
struct PhysicalPoint {
  int x = 0, y = 0;
};

class WebWindow {
 public:
  // related: a view whose web process this one shares (null for the first view).
  WebWindow(AppShell& shell, std::uint64_t id, const WindowOptions& options, std::string resolved_url, WebKitWebContext* context,
            WebKitSettings* settings, WebKitWebView* related, GtkWindow* parent, bool automation);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  std::uint64_t id() const { return id_; }
  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_.get(); }
  WebKitWebView* view() const { return view_.get(); }
  bool is_destroyed() const { return destroyed_; }
  // Set once a close has begun; the window goes when its page has run its close hook.
  bool is_closing() const { return closing_; }
  void set_closing() { closing_ = true; }
  // The page's current URL is of the application's origin.
  bool shows_app_page() const;

  // Listener table of the page currently loaded.
  std::uint64_t listen(const std::string& event, std::uint64_t id);
  void unlisten(const std::string& event, std::uint64_t id);
  bool listens(const std::string& event) const;
  std::size_t listener_count() const { return listener_total_; }

  void evaluate(const std::string& script);
  void destroy();

  // Queries (physical pixels) and operations used by the page functions.
  std::string title() const;
  int scale_factor() const;
  PhysicalSize inner_size() const;
  PhysicalSize outer_size() const;
  PhysicalPoint inner_position() const;
  PhysicalPoint outer_position() const;
  bool is_maximized() const;
  bool is_minimized() const;
  bool is_visible() const;
  bool is_focused() const;
  GdkMonitor* monitor() const;

  void center();
  void set_title(const std::string& title);
  void set_size(int width, int height, bool logical);
  void set_position(int x, int y, bool logical);
  void set_ignore_cursor_events(bool ignore);
  Status set_cursor_icon(const std::string& icon);
  Status start_dragging();
  void set_focus();
  void show();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_change(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

  void apply_geometry_hints(int min_width, int min_height);
  void send_to_opener(const std::string& uri);

  AppShell& shell_;
  std::uint64_t id_;
  std::string label_;
  bool resizable_ = true;
  bool destroyed_ = false;
  bool closing_ = false;
  Ref<GtkWindow> window_;
  Ref<WebKitUserContentManager> content_;
  Ref<WebKitWebView> view_;

  std::map<std::string, std::set<std::uint64_t>> listeners_;
  std::size_t listener_total_ = 0;

  // The last primary press on the view, for window dragging.
  bool has_press_ = false;
  guint press_button_ = 0;
  int press_x_root_ = 0, press_y_root_ = 0;
  guint32 press_time_ = 0;

  PhysicalSize last_size_{-1, -1};
  PhysicalPoint last_position_{-1 << 30, -1 << 30};
  int last_focus_ = -1;
  bool has_reloaded_ = false;
  std::chrono::steady_clock::time_point last_reload_{};
};

}  // namespace qm::shell
