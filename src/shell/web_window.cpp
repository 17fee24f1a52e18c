/*
 * Joins one GTK top-level window to the WebKit view it contains and to the shell. The constructor
 * builds both, connects the signals and only then shows the window and loads the page. After that,
 * static callbacks receive the object as user data and either keep state here, such as the last
 * mouse press, or hand the matter to the shell, such as page messages and close requests. GTK
 * works in logical units, so sizes and positions are converted to or from physical pixels with the
 * scale factor. The set of event listeners belongs to the current document and is dropped when a
 * new one commits.
 */
#include "web_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app_shell.h"
#include "base/json_text.h"
#include "bridge_script.h"
#include "opener.h"
#include "scheme.h"

namespace qm::shell {
namespace {

// Limits the total over all event names of a window, not the count for one event; listen() answers
// 0 once it is reached.
constexpr std::size_t kMaxListenersPerWindow = 10000;

// Both values are integers, so nothing here needs JSON escaping.
std::string size_json(PhysicalSize s) {
  return "{\"height\":" + std::to_string(s.height) + ",\"width\":" + std::to_string(s.width) + "}";
}
std::string point_json(PhysicalPoint p) { return "{\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) + "}"; }

// The CSS cursor names GDK knows, and the camel-case spellings of the same names.
Result<std::string> css_cursor_name(const std::string& icon) {
  // Holds only the hyphenated spellings; the lookup runs after the conversion below, so a new
  // cursor needs one entry here.
  static constexpr std::string_view kNames[] = {
      "default",   "none",        "context-menu", "help",          "pointer",     "progress",   "wait",
      "cell",      "crosshair",   "text",         "vertical-text", "alias",       "copy",       "move",
      "no-drop",   "not-allowed", "grab",         "grabbing",      "all-scroll",  "col-resize", "row-resize",
      "n-resize",  "e-resize",    "s-resize",     "w-resize",      "ne-resize",   "nw-resize",  "se-resize",
      "sw-resize", "ew-resize",   "ns-resize",    "nesw-resize",   "nwse-resize", "zoom-in",    "zoom-out"};
  // These two are not CSS names, so they are translated before the table is consulted.
  if (icon == "hand") return std::string("pointer");
  if (icon == "arrow") return std::string("default");
  std::string name;
  // Each capital becomes a hyphen and its small letter: "colResize" gives "col-resize", while
  // "col-resize" passes through unchanged. A leading capital gives a leading hyphen, so "Text"
  // becomes "-text" and is refused below.
  for (const unsigned char c : icon) {
    if (c >= 'A' && c <= 'Z') {
      name += '-';
      name += static_cast<char>(c - 'A' + 'a');
    } else {
      name += static_cast<char>(c);
    }
  }
  if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
    // The message quotes the caller's spelling, not the converted one.
    return fail("unknown cursor icon: " + icon);
  }
  return name;
}

// Of the web view's own menu only Copy belongs in the program: Back, Forward, Reload and
// the like would navigate the page away from the workspace. True when Copy is left.
bool keep_only_copy(WebKitContextMenu* menu) {
  // Items are collected first and removed afterwards, because removing one during the walk would
  // change the list the loop is standing on.
  std::vector<WebKitContextMenuItem*> others;
  bool copy = false;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_COPY) {
      copy = true;
    } else {
      // Separators and submenus land here too, since their stock action is not Copy.
      others.push_back(item);
    }
  }
  for (WebKitContextMenuItem* item : others) webkit_context_menu_remove(menu, item);
  return copy;
}

}  // namespace

// The order of the steps matters. The visual and type hint have to be set before the window is
// realized, the bridge script has to be in the content manager before a document starts, and the
// handlers have to be connected before the page can raise their signals. Every handler gets the
// raw this pointer, so the object must stay at its address until the destructor disconnects them.
WebWindow::WebWindow(AppShell& shell, std::uint64_t id, const WindowOptions& options, std::string resolved_url,
                     WebKitWebContext* context, WebKitSettings* settings, WebKitWebView* related, GtkWindow* parent,
                     bool automation)
    : shell_(shell), id_(id), label_(options.label), resizable_(options.resizable) {
  // GTK itself holds the first reference to a top-level window, so a further one is taken. It
  // keeps the pointer usable after the window has been destroyed.
  window_ = Ref<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* w = window_.get();
  gtk_window_set_title(w, options.title.c_str());
  gtk_window_set_default_size(w, options.width, options.height);
  gtk_window_set_resizable(w, options.resizable);
  apply_geometry_hints(options.min_width, options.min_height);
  if (!options.decorations) gtk_window_set_decorated(w, FALSE);
  if (options.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
  }
  if (options.always_on_top) gtk_window_set_keep_above(w, TRUE);
  if (!options.focus) gtk_window_set_focus_on_map(w, FALSE);
  // An undecorated window without a taskbar entry that is kept above (the drag ghost) is a
  // utility, which window managers neither focus nor list.
  if (!options.decorations && options.skip_taskbar && options.always_on_top && !options.focus) {
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_accept_focus(w, FALSE);
  }
  if (parent != nullptr) {
    gtk_window_set_transient_for(w, parent);
    gtk_window_set_destroy_with_parent(w, TRUE);
  }
  // Without an RGBA visual the window keeps its default one. Marking it paintable by the
  // application stops the theme from drawing a background behind the view.
  if (options.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(w)))) {
      gtk_widget_set_visual(GTK_WIDGET(w), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(w), TRUE);
  }
  // A position counts only when both coordinates are given; with just one, the window is centered
  // or placed by the window manager.
  if (options.x && options.y) {
    gtk_window_move(w, *options.x, *options.y);
  } else if (options.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  if (options.maximized) gtk_window_maximize(w);
  if (options.fullscreen) gtk_window_fullscreen(w);

  content_ = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string script = bridge_script(label_);
  // Injected at document start, so the bridge exists before the page's own scripts run, and in the
  // top frame only, so embedded frames do not get it.
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "qm", nullptr);
  // The detail after "::" has to equal the handler name registered above, or no message arrives.
  g_signal_connect(content_.get(), "script-message-with-reply-received::qm", G_CALLBACK(on_script_message), this);

  // A related view shares the first view's web process and inherits its automation flag.
  GObject* view =
      related != nullptr
          ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content_.get(),
                                  "settings", settings, nullptr))
          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_.get(),
                                  "settings", settings, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  // A new widget carries a floating reference; sinking it makes it ours, so the view outlives its
  // removal from the window.
  view_ = Ref<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);
  }
  // GTK sizes a non-resizable window by what its content requests, not by the default size, so the
  // view has to ask for the size. set_size() does the same.
  if (!options.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_.get()), options.width, options.height);

  g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(w, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(on_focus_change), this);
  WebKitWebView* v = view_.get();
  gtk_widget_add_events(GTK_WIDGET(v), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(v, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(v, "button-release-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(v, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(v, "create", G_CALLBACK(on_create), this);
  g_signal_connect(v, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(v, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(v, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(v, "context-menu", G_CALLBACK(on_context_menu), this);

  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(v));
  gtk_widget_show(GTK_WIDGET(v));
  if (options.visible) {
    gtk_widget_show(GTK_WIDGET(w));
  } else {
    // Hidden windows still get their native window, so their shape and position can be set.
    gtk_widget_realize(GTK_WIDGET(w));
  }
  // Loading comes last, when the script, the handlers and the native window are in place.
  if (options.load_page) webkit_web_view_load_uri(v, resolved_url.c_str());
}

// Handlers are disconnected before the widget is destroyed, so on_destroy cannot run on an object
// that is being torn down. As a result the shell gets no on_window_destroyed call from here. A
// window GTK has already destroyed is not destroyed again.
WebWindow::~WebWindow() {
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), "qm");
  }
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }
}

// The view has no address before its first load, which counts as not showing the application.
bool WebWindow::shows_app_page() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri != nullptr && std::string_view(uri).starts_with(kAppUrlPrefix);
}

// Returns the id on success and 0 at the limit, even for a pair that is already registered. Below
// the limit, registering a pair twice succeeds but is counted once, so the total stays equal to
// the number of stored ids.
std::uint64_t WebWindow::listen(const std::string& event, std::uint64_t id) {
  if (listener_total_ >= kMaxListenersPerWindow) return 0;
  if (listeners_[event].insert(id).second) ++listener_total_;
  return id;
}

void WebWindow::unlisten(const std::string& event, std::uint64_t id) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  if (it->second.erase(id) > 0) --listener_total_;
  // Empty sets are removed because listens() only asks whether the event has an entry. Unknown
  // events and ids are ignored.
  if (it->second.empty()) listeners_.erase(it);
}

bool WebWindow::listens(const std::string& event) const { return listeners_.contains(event); }

// Fire and forget: no callback is given, so neither the result nor a script error comes back. The
// length is passed explicitly, so the script need not end at its first zero byte.
void WebWindow::evaluate(const std::string& script) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebWindow::destroy() {
  // The destroy signal runs on_destroy within this call, which sets the flag; a second call does
  // nothing.
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

std::string WebWindow::title() const {
  const char* t = gtk_window_get_title(window_.get());
  return t != nullptr ? t : "";
}

// Never below 1, so the setters can divide by it.
int WebWindow::scale_factor() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()))); }

// GTK reports logical units without the window manager's frame: 800 by 600 at scale 2 is returned
// as 1600 by 1200.
PhysicalSize WebWindow::inner_size() const {
  int w = 0, h = 0;
  gtk_window_get_size(window_.get(), &w, &h);
  const int s = scale_factor();
  return {w * s, h * s};
}

// Includes the frame the window manager draws. Before the native window exists there is no frame
// to measure, so the inner size stands in.
PhysicalSize WebWindow::outer_size() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  if (gw == nullptr) return inner_size();
  GdkRectangle r{};
  gdk_window_get_frame_extents(gw, &r);
  const int s = scale_factor();
  return {r.width * s, r.height * s};
}

// The origin is the top left corner of the content, inside any frame. Without a native window the
// answer is 0, 0.
PhysicalPoint WebWindow::inner_position() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  int x = 0, y = 0;
  if (gw != nullptr) gdk_window_get_origin(gw, &x, &y);
  const int s = scale_factor();
  return {x * s, y * s};
}

PhysicalPoint WebWindow::outer_position() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) {
    // A hidden window is where it was last asked to go; the server still has the old place.
    int x = 0, y = 0;
    gtk_window_get_position(window_.get(), &x, &y);
    const int s = scale_factor();
    return {x * s, y * s};
  }
  if (gw == nullptr) return inner_position();
  GdkRectangle r{};
  gdk_window_get_frame_extents(gw, &r);
  const int s = scale_factor();
  return {r.x * s, r.y * s};
}

bool WebWindow::is_maximized() const { return gtk_window_is_maximized(window_.get()); }

// The state is kept by the native window, so a window that has none counts as not minimized.
bool WebWindow::is_minimized() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  return gw != nullptr && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// Tells whether the window has been shown, not whether it can be seen: a minimized window still
// counts as visible.
bool WebWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

bool WebWindow::is_focused() const { return gtk_window_is_active(window_.get()); }

// Tries the monitor under the window, then the primary one, then the first in the list, since a
// display need not name a primary monitor. The result is null only when no monitor is found, and
// callers have to check for that.
GdkMonitor* WebWindow::monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  GdkMonitor* m = gw != nullptr ? gdk_display_get_monitor_at_window(display, gw) : nullptr;
  if (m == nullptr) m = gdk_display_get_primary_monitor(display);
  if (m == nullptr && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  return m;
}

void WebWindow::center() {
  GdkMonitor* m = monitor();
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  if (m == nullptr || gw == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window_.get()))) {
    // A hidden window has no reliable frame size yet, so GTK is asked to center it when it is
    // placed.
    gtk_window_set_position(window_.get(), GTK_WIN_POS_CENTER);
    return;
  }
  // The work area leaves out panels and docks. With an area of 1920 by 1040 starting at 0, 40 and
  // a frame of 800 by 600, the window goes to x = 1120 / 2 = 560 and y = 40 + 440 / 2 = 260. All
  // of these are logical units, so no scaling is applied.
  GdkRectangle area{};
  gdk_monitor_get_workarea(m, &area);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gw, &frame);
  gtk_window_move(window_.get(), area.x + (area.width - frame.width) / 2, area.y + (area.height - frame.height) / 2);
}

void WebWindow::set_title(const std::string& title) { gtk_window_set_title(window_.get(), title.c_str()); }

// Physical sizes are divided by the scale factor and rounded down: 1601 by 1200 at scale 2 becomes
// 800 by 600. Logical sizes are used as given. The lower bound of 1 is there because GTK refuses
// to resize to zero or less.
void WebWindow::set_size(int width, int height, bool logical) {
  const int s = logical ? 1 : scale_factor();
  const int w = std::max(1, width / s), h = std::max(1, height / s);
  if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(view_.get()), w, h);
  gtk_window_resize(window_.get(), w, h);
}

// Unlike sizes, coordinates are not clamped, as negative ones are valid. Division rounds toward
// zero, so -201 at scale 2 becomes -100.
void WebWindow::set_position(int x, int y, bool logical) {
  const int s = logical ? 1 : scale_factor();
  gtk_window_move(window_.get(), x / s, y / s);
}

void WebWindow::set_ignore_cursor_events(bool ignore) {
  GtkWidget* w = GTK_WIDGET(window_.get());
  if (ignore) {
    // An empty input region lets every click fall through to what lies below, whereas the null
    // region in the other branch removes the shape and makes the whole window clickable again.
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(w, none);
    cairo_region_destroy(none);
    // A window the cursor passes through is never meant to take the keyboard either.
    gtk_window_set_accept_focus(window_.get(), FALSE);
  } else {
    gtk_widget_input_shape_combine_region(w, nullptr);
    gtk_window_set_accept_focus(window_.get(), TRUE);
  }
}

Status WebWindow::set_cursor_icon(const std::string& icon) {
  auto name = css_cursor_name(icon);
  // An unknown name is reported before any cursor is touched.
  if (!name) return fail(name.error());
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  // A name the cursor theme lacks falls back to the default arrow.
  auto cursor = Ref<GdkCursor>::adopt(gdk_cursor_new_from_name(display, name->c_str()));
  // The view can have a native window of its own that covers the top level, so the cursor is set
  // on both. A widget without a native window is skipped.
  for (GtkWidget* widget : {GTK_WIDGET(window_.get()), GTK_WIDGET(view_.get())}) {
    if (GdkWindow* gw = gtk_widget_get_window(widget)) gdk_window_set_cursor(gw, cursor.get());
  }
  return {};
}

// The window manager takes over the drag and needs the button, root position and time of the press
// that began it. on_button_press stores these, so the call fails unless a press has been recorded.
Status WebWindow::start_dragging() {
  if (!has_press_) return fail("no mouse button is held on the window");
  gtk_window_begin_move_drag(window_.get(), static_cast<gint>(press_button_), press_x_root_, press_y_root_, press_time_);
  return {};
}

void WebWindow::set_focus() { gtk_window_present(window_.get()); }

void WebWindow::show() { gtk_widget_show(GTK_WIDGET(window_.get())); }

// With both limits at zero or below, no hint is set. If only one is given the other becomes 1, so
// 400 and 0 mean at least 400 by 1.
void WebWindow::apply_geometry_hints(int min_width, int min_height) {
  if (min_width <= 0 && min_height <= 0) return;
  GdkGeometry geometry{};
  geometry.min_width = std::max(1, min_width);
  geometry.min_height = std::max(1, min_height);
  gtk_window_set_geometry_hints(window_.get(), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void WebWindow::send_to_opener(const std::string& uri) {
  // A window whose label has no permission may not reach the desktop this way either; the request
  // is dropped without a message.
  if (!shell_.permitted(label_)) return;
  // The callback captures nothing, so it may run after this window is gone.
  shell_.opener().open_url(uri, [](Status s) {
    if (!s) std::fprintf(stderr, "%s\n", s.error().c_str());
  });
}

// Returning TRUE keeps GTK from destroying the window on its own; the shell decides what closing
// means.
gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->shell_.close_window(*w);
  return TRUE;
}

// GTK may emit destroy more than once, so only the first is passed on. The flag is set before the
// shell is told, so calls to evaluate() or destroy() made from there do nothing.
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->destroyed_) return;
  w->destroyed_ = true;
  w->shell_.on_window_destroyed(*w);
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const PhysicalSize size = w->inner_size();
  const PhysicalPoint position = w->outer_position();
  if (size.width != w->last_size_.width || size.height != w->last_size_.height) {
    w->last_size_ = size;
    w->shell_.emit_scoped({w->label_}, "qm://resized", size_json(size));
  }
  if (position.x != w->last_position_.x || position.y != w->last_position_.y) {
    w->last_position_ = position;
    w->shell_.emit_scoped({w->label_}, "qm://moved", point_json(position));
  }
  return FALSE;
}

gboolean WebWindow::on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const int focused = event->in ? 1 : 0;
  // Both focus signals come here, and repeats of the same state are not sent to the page.
  if (focused != w->last_focus_) {
    w->last_focus_ = focused;
    w->shell_.emit_scoped({w->label_}, "qm://focus", focused ? "{\"focused\":true}" : "{\"focused\":false}");
  }
  return FALSE;
}

// Remembers the press for start_dragging(). Double and triple clicks have event types of their own
// and match neither branch, and releasing a different button leaves the press recorded. FALSE
// passes the event on, so the page still gets its click.
gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    w->has_press_ = true;
    w->press_button_ = event->button;
    w->press_x_root_ = static_cast<int>(event->x_root);
    w->press_y_root_ = static_cast<int>(event->y_root);
    w->press_time_ = event->time;
  } else if (event->type == GDK_BUTTON_RELEASE && event->button == w->press_button_) {
    w->has_press_ = false;
  }
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  // Response decisions are left to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* w = static_cast<WebWindow*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  // Only navigation within the window can be accepted here; a request for a new window is refused
  // below even when its address is allowed.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_allowed_navigation(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Nothing outside the application's origin loads in a window; a link the user follows
  // to the web, mail or phone goes to the desktop's handler instead.
  const bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                            ? webkit_navigation_action_is_user_gesture(action)
                            : webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // A redirect or a navigation started by script does not count as a clicked link, so the page
  // cannot open outside programs that way; it is just ignored.
  if (followed && Opener::is_openable_url(target)) w->send_to_opener(target);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning null refuses the new view, so a page cannot open windows through WebKit. An address
// opened by a user gesture still goes to the desktop's handler.
GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && webkit_navigation_action_is_user_gesture(action) && Opener::is_openable_url(uri)) {
    w->send_to_opener(uri);
  }
  return nullptr;
}

// A page that closes itself takes the same path as the window's close button.
void WebWindow::on_view_close(WebKitWebView*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->shell_.close_window(*w);
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // The commit is the moment the new document replaces the old one. Clearing earlier would silence
  // the old page if the navigation then failed; clearing at the end of the load would lose
  // listeners the new page had already added.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document starts without listeners.
  auto* w = static_cast<WebWindow*>(self);
  w->listeners_.clear();
  w->listener_total_ = 0;
}

void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  // An end requested through the API is no crash and needs no reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* w = static_cast<WebWindow*>(self);
  // Reload once after a crash, but not in a loop when the page keeps crashing.
  const auto now = std::chrono::steady_clock::now();
  // The steady clock is unaffected by changes to the system time. After a reload at 0 s, a crash
  // at 4 s is only logged, while one at 12 s reloads again.
  if (w->has_reloaded_ && now - w->last_reload_ < std::chrono::seconds(10)) {
    std::fprintf(stderr, "the page's web process of window %s ended again; not reloading\n", w->label_.c_str());
    return;
  }
  w->has_reloaded_ = true;
  w->last_reload_ = now;
  std::fprintf(stderr, "the page's web process of window %s ended unexpectedly; reloading\n", w->label_.c_str());
  webkit_web_view_reload(view);
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Handled (no menu at all) when nothing is left to show.
  return keep_only_copy(menu) ? FALSE : TRUE;
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // The answer travels through the reply object; the TRUE below only marks the message as handled,
  // so no other handler runs.
  w->shell_.on_script_message(*w, value, reply);
  return TRUE;
}

}  // namespace qm::shell
