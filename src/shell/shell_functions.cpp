/*
 * Maps names such as "window.show" to handlers and runs the one a page asked for.
 * run_shell_function builds a Call on its stack, finds the handler in a table filled on first use,
 * and settles the responder from the returned Result unless the handler has already done so. The
 * wrappers with, taking, on_window, op and query read the arguments and look up the target window
 * first, so a handler body starts only when both succeeded. Results are JSON text; a handler that
 * answers by itself returns an empty string, which is ignored.
 */
#include "shell_functions.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "app_shell.h"
#include "base/json_text.h"
#include "web_window.h"
#include "window_options.h"

namespace qm::shell {
namespace {

constexpr std::size_t kMaxEventName = 256;
// 16,777,216 bytes, measured on the compact JSON text and not on what the page sent.
constexpr std::size_t kMaxEventPayload = 16u << 20;

// Refers to objects in run_shell_function's frame, so nothing that runs later may keep it. A
// handler that answers later moves the responder out, as opener_call does.
struct Call {
  AppShell& shell;
  WebWindow& sender;
  WebWindow* target;  // null when the named target window does not exist
  const std::string& target_label;
  const Args& args;
  Responder& responder;
};

using Function = std::function<Result<std::string>(Call&)>;

std::string size_json(PhysicalSize s) { return to_compact(Json{{"width", s.width}, {"height", s.height}}); }
std::string point_json(PhysicalPoint p) { return to_compact(Json{{"x", p.x}, {"y", p.y}}); }
std::string bool_json(bool b) { return b ? "true" : "false"; }

Result<WebWindow*> window_of(Call& c) {
  // A label nobody holds and a window already destroyed give the page the same text.
  if (c.target == nullptr || c.target->is_destroyed()) return fail("window `" + c.target_label + "` not found");
  return c.target;
}

// A required number in [lo, hi], rounded to the nearest whole one.
auto whole_number(double lo, double hi) {
  return [lo, hi](const Args& args, std::string_view key) -> Result<int> {
    // Asked first so that an absent key gets its own error. When optional_number then finds
    // nothing although the key is there, the value has the wrong type.
    const auto raw = args.required(key);
    if (!raw) return fail(raw.error());
    auto value = args.optional_number(key);
    if (!value) return fail(value.error());
    if (!*value) return fail(args.invalid(key, invalid_type(**raw, "a number")));
    const double v = **value;
    // The range is tested before rounding: with lo = 1 a value of 0.6 is refused although it would
    // round to 1. NaN passes both comparisons, hence isfinite. After this test the rounded value
    // fits an int for the ranges used here.
    if (!std::isfinite(v) || v < lo || v > hi) return fail(args.invalid(key, "the number is out of range"));
    return static_cast<int>(std::lround(v));
  };
}

Result<std::string> event_name(const Args& args, std::string_view key) {
  auto name = args.text(key);
  if (!name) return fail(name.error());
  // size() counts bytes, but the loop below lets only ASCII through, so for an accepted name bytes
  // and characters agree.
  if (name->empty() || name->size() > kMaxEventName) return fail(args.invalid(key, "an event name is 1 to 256 characters"));
  for (const unsigned char c : *name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                    c == ':' || c == '_' || c == '.';
    if (!ok) return fail(args.invalid(key, "an event name holds only a-z, A-Z, 0-9, '-', '/', ':', '_' and '.'"));
  }
  return name;
}

// The payload's compact JSON ("null" when absent).
Result<std::string> event_payload(const Args& args, std::string_view key) {
  auto payload = args.optional_json(key);
  if (!payload) return fail(payload.error());
  std::string text = *payload ? to_compact(**payload) : "null";
  if (text.size() > kMaxEventPayload) return fail(args.invalid(key, "the payload is too large"));
  return text;
}

Result<std::string> window_title(const Args& args, std::string_view key) {
  auto title = args.text(key);
  // A failed read skips this test and is returned below with its own error.
  if (title && title->size() > 1024) return fail(args.invalid(key, "the title is longer than 1024 bytes"));
  return title;
}

Result<std::uint64_t> listener_id(const Args& args, std::string_view key) {
  auto id = args.optional_u64(key);
  if (!id) return fail(id.error());
  // The key is read as optional and then demanded here, which lets this function choose the
  // refusal text.
  if (!*id) return fail(args.invalid(key, "command event.unlisten missing required key id"));
  return **id;
}

// In this and the following structs, fields() ties each JSON key to a member. A third part names a
// reader for values that need more checks than their type gives.
struct EventArgs {
  std::string event;
  static auto fields() { return std::tuple{field("event", &EventArgs::event, event_name)}; }
};

struct UnlistenArgs {
  std::string event;
  std::uint64_t id = 0;
  static auto fields() {
    return std::tuple{field("event", &UnlistenArgs::event, event_name), field("id", &UnlistenArgs::id, listener_id)};
  }
};

struct EmitArgs {
  std::string event;
  std::string payload;
  static auto fields() {
    return std::tuple{field("event", &EmitArgs::event, event_name), field("payload", &EmitArgs::payload, event_payload)};
  }
};

struct EmitToArgs {
  std::string target;
  std::string event;
  std::string payload;
  static auto fields() {
    return std::tuple{field("target", &EmitToArgs::target), field("event", &EmitToArgs::event, event_name),
                      field("payload", &EmitToArgs::payload, event_payload)};
  }
};

struct LabelArgs {
  std::string label;
  static auto fields() { return std::tuple{field("label", &LabelArgs::label)}; }
};

struct TitleArgs {
  std::string title;
  static auto fields() { return std::tuple{field("title", &TitleArgs::title, window_title)}; }
};

struct SizeArgs {
  int width = 0;
  int height = 0;
  std::optional<bool> logical;
  static auto fields() {
    return std::tuple{field("width", &SizeArgs::width, whole_number(1, 65535)),
                      field("height", &SizeArgs::height, whole_number(1, 65535)), field("logical", &SizeArgs::logical)};
  }
};

// Negative values are allowed because a window may lie partly beyond the left or top edge of the
// screen.
struct PositionArgs {
  int x = 0;
  int y = 0;
  std::optional<bool> logical;
  static auto fields() {
    return std::tuple{field("x", &PositionArgs::x, whole_number(-262144, 262144)),
                      field("y", &PositionArgs::y, whole_number(-262144, 262144)), field("logical", &PositionArgs::logical)};
  }
};

// The functions that use this put true for a value left out, so a bare call switches the setting
// on.
struct ValueArgs {
  std::optional<bool> value;
  static auto fields() { return std::tuple{field("value", &ValueArgs::value)}; }
};

struct IconArgs {
  std::string icon;
  static auto fields() { return std::tuple{field("icon", &IconArgs::icon)}; }
};

// The member is called value here and in PathArgs because opener_call reads args.value for both;
// only the JSON key differs.
struct UrlArgs {
  std::string value;
  static auto fields() { return std::tuple{field("url", &UrlArgs::value)}; }
};

struct PathArgs {
  std::string value;
  static auto fields() { return std::tuple{field("path", &PathArgs::value)}; }
};

// A function that takes its arguments through `read`.
template <class Read, class F>
Function taking(Read read, F fn) {
  // read and fn are copied into the closure because the table keeps handlers long after the
  // registration code has returned.
  return [read, fn](Call& c) -> Result<std::string> {
    auto args = read(c.args);
    if (!args) return fail(args.error());
    return fn(c, std::move(*args));
  };
}

// A function that takes its declared arguments A.
template <class A, class F>
Function with(F fn) {
  // read_args<A> is passed as an ordinary reader, so declared structs and options_from_args go
  // through the same wrapper.
  return taking(&read_args<A>, std::move(fn));
}

// A function of the target window: the window is looked up before its arguments are read.
template <class A = NoArgs, class F>
Function on_window(F fn) {
  return [fn](Call& c) -> Result<std::string> {
    auto w = window_of(c);
    if (!w) return fail(w.error());
    auto args = read_args<A>(c.args);
    if (!args) return fail(args.error());
    return fn(c, **w, *args);
  };
}

// A window operation with no result.
Function op(void (*fn)(WebWindow&)) {
  // fn is a plain function pointer, so only lambdas without captures fit. The answer is the text
  // "null" because the page expects JSON even where there is nothing to tell.
  return on_window([fn](Call&, WebWindow& w, const NoArgs&) -> Result<std::string> {
    fn(w);
    return "null";
  });
}

// A window query.
template <class F>
Function query(F fn) {
  return on_window([fn](Call&, WebWindow& w, const NoArgs&) -> Result<std::string> { return fn(w); });
}

// Opener functions answer when the desktop has taken the link or path.
template <class A>
Function opener_call(void (Opener::*method)(const std::string&, Opener::Done) const) {
  return with<A>([method](Call& c, const A& args) -> Result<std::string> {
    // std::function needs a callable that can be copied, and a shared_ptr makes the callback one
    // whatever Responder allows. The responder must leave the Call here, since the callback may
    // run after the Call is gone. It may also run before the method returns, for instance when a
    // link is refused.
    auto pending = std::make_shared<Responder>(std::move(c.responder));
    (c.shell.opener().*method)(args.value, [pending](Status s) {
      if (s) {
        pending->resolve("null");
      } else {
        pending->reject(s.error());
      }
    });
    return std::string();  // answered by the callback
  });
}

// A window whose close has begun is gone to the pages: it lives on only while its page
// runs its close hook, and a window asked for under its label must not be that one.
bool is_gone(const WebWindow* w) { return w == nullptr || w->is_destroyed() || w->is_closing(); }

// Milliseconds between two looks at the label. With 150 tries the wait ends after about 150 * 20 =
// 3000 ms.
constexpr guint kRetryMs = 20;
// Longer than a close takes (its hook's time limit and the pause after it).
constexpr int kMaxRetries = 150;

// Holds its own options and the creator's label as text, since the calling page's window may be
// gone when the timer fires. The shell is a bare pointer and must outlive the timer.
struct PendingCreate {
  AppShell* shell;
  WindowOptions options;
  std::string creator;
  int tries = 0;
};

// Creates the window at once, or once a closing window has given up the label.
void create_when_free(AppShell& shell, WindowOptions options, std::string creator) {
  // Only a holder in the middle of closing is waited for. A window that is open and staying goes
  // straight to create_window too, where the shell decides about the taken label.
  const WebWindow* holder = shell.find(std::string_view(options.label));
  if (holder == nullptr || holder->is_destroyed() || !holder->is_closing()) {
    (void)shell.create_window(options, creator);
    return;
  }
  // The timer owns the pending call: GLib frees it when the timer is removed.
  auto pending = std::make_unique<PendingCreate>(PendingCreate{&shell, std::move(options), std::move(creator)});
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRetryMs,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<PendingCreate*>(data);
        // Looked up anew on each tick, because the window may have been freed since the last one
        // and a kept pointer would dangle.
        const WebWindow* w = p->shell->find(std::string_view(p->options.label));
        // tries grows only while a closing window still holds the label. Ticks 1 to 149 continue;
        // on the 150th the test 150 < 150 fails and the window is asked for regardless.
        if (w != nullptr && !w->is_destroyed() && w->is_closing() && ++p->tries < kMaxRetries) return G_SOURCE_CONTINUE;
        // Past the limit the shell's own refusal ("already exists") is the answer.
        (void)p->shell->create_window(p->options, p->creator);
        // Removing the source makes GLib run the delete callback, so p must not be used after
        // this.
        return G_SOURCE_REMOVE;
      },
      pending.release(), [](gpointer data) { delete static_cast<PendingCreate*>(data); });
}

using FunctionTable = std::unordered_map<std::string_view, Function>;

// The keys are string_views that own nothing, so names must be string literals or live as long as
// the table. insert keeps the first entry of a name; a second one under the same name is dropped
// without a sign.
void add(FunctionTable& t, std::initializer_list<FunctionTable::value_type> entries) { t.insert(entries); }

// The application's own name, version and identifier.
void add_app_functions(FunctionTable& t) {
  // These look at neither the target nor the arguments, so they answer even when the call names a
  // window that does not exist.
  add(t, {
             {"app.name", [](Call& c) -> Result<std::string> { return quote_json(c.shell.context().product_name); }},
             {"app.version", [](Call& c) -> Result<std::string> { return quote_json(c.shell.context().version); }},
             {"app.identifier", [](Call& c) -> Result<std::string> { return quote_json(c.shell.context().identifier); }},
         });
}

// Events between the pages and the shell.
void add_event_functions(FunctionTable& t) {
  add(t, {
             {"event.listen", with<EventArgs>([](Call& c, const EventArgs& a) -> Result<std::string> {
                // The listener belongs to the sender, whatever target the call names. Since 0
                // stands for a refusal, it can never serve as a listener's id.
                const std::uint64_t id = c.sender.listen(a.event, c.shell.next_listener_id());
                if (id == 0) return fail("too many event listeners in window " + c.sender.label());
                return std::to_string(id);
              })},
             {"event.unlisten", with<UnlistenArgs>([](Call& c, const UnlistenArgs& a) -> Result<std::string> {
                // What unlisten found is not looked at; the page gets "null" either way.
                c.sender.unlisten(a.event, a.id);
                return "null";
              })},
             {"event.emit", with<EmitArgs>([](Call& c, const EmitArgs& a) -> Result<std::string> {
                // The event enters the queue before this call's answer does, so the drain receives
                // it ahead of the caller's own reply.
                c.shell.queue().emit(a.event, a.payload);
                return "null";
              })},
             {"event.emit_to", with<EmitToArgs>([](Call& c, const EmitToArgs& a) -> Result<std::string> {
                // The braces make a list of one label, so even an empty label does not count as
                // "no targets" and the event cannot turn into one for every window. The label is
                // not looked up here, and an unknown one is no error.
                c.shell.queue().emit_to({a.target}, a.event, a.payload);
                return "null";
              })},
         });
}

// Windows by label: creating, listing, asking after one.
void add_window_registry_functions(FunctionTable& t) {
  add(t, {
             {"window.create", taking(options_from_args,
                                      [](Call& c, WindowOptions options) -> Result<std::string> {
                                        // The outcome reaches the page as "qm://created" or "qm://error".
                                        create_when_free(c.shell, std::move(options), c.sender.label());
                                        return "null";
                                      })},
             {"window.get_all",
              [](Call& c) -> Result<std::string> {
                Json all = Json::array();
                for (auto& label : c.shell.labels()) {
                  // Leaving out closing windows matches create_when_free: a page that no longer
                  // sees a label may ask for it at once, and the creation waits for the close to
                  // finish.
                  if (!is_gone(c.shell.find(std::string_view(label)))) all.push_back(label);
                }
                return to_compact(all);
              }},
             {"window.exists", with<LabelArgs>([](Call& c, const LabelArgs& a) -> Result<std::string> {
                return bool_json(!is_gone(c.shell.find(std::string_view(a.label))));
              })},
         });
}

// What a window tells of itself.
void add_window_queries(FunctionTable& t) {
  // Each entry reads the target window at the time of the call. The scale factor is a whole
  // number, so ".0" is appended to write 2 as "2.0".
  add(t, {
             {"window.title", query([](WebWindow& w) -> Result<std::string> { return quote_json(w.title()); })},
             {"window.inner_size", query([](WebWindow& w) -> Result<std::string> { return size_json(w.inner_size()); })},
             {"window.outer_size", query([](WebWindow& w) -> Result<std::string> { return size_json(w.outer_size()); })},
             {"window.inner_position", query([](WebWindow& w) -> Result<std::string> { return point_json(w.inner_position()); })},
             {"window.outer_position", query([](WebWindow& w) -> Result<std::string> { return point_json(w.outer_position()); })},
             {"window.scale_factor",
              query([](WebWindow& w) -> Result<std::string> { return std::to_string(w.scale_factor()) + ".0"; })},
             {"window.is_maximized", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_maximized()); })},
             {"window.is_minimized", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_minimized()); })},
             {"window.is_visible", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_visible()); })},
             {"window.is_focused", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_focused()); })},
             {"window.cursor_position", query([](WebWindow& w) -> Result<std::string> {
                GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.gtk_window()));
                // Only X11 tells where the pointer is on the screen; elsewhere a zero would lie.
                if (std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display")
                  return fail(std::string("the display gives no global cursor position"));
                GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
                int x = 0, y = 0;
                // Without a pointer device both coordinates stay 0, and the page gets that point
                // and no error.
                if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
                const int s = w.scale_factor();
                // GDK counts in application pixels, the page gets physical ones: at scale 2 the
                // point (100, 50) becomes (200, 100).
                return point_json({x * s, y * s});
              })},
             {"window.current_monitor", query([](WebWindow& w) -> Result<std::string> {
                GdkMonitor* m = w.monitor();
                // Being on no monitor is a valid answer here, not a failure, so the promise
                // resolves with null.
                if (m == nullptr) return "null";
                GdkRectangle r{};
                gdk_monitor_get_geometry(m, &r);
                // At least 1, so that a scale of 0 could not wipe out the size and position
                // multiplied by it below. A monitor 1920 application pixels wide at scale 2 is
                // reported as 3840.
                const int s = std::max(1, gdk_monitor_get_scale_factor(m));
                const char* model = gdk_monitor_get_model(m);
                return to_compact(Json{{"name", model != nullptr ? model : ""},
                                       {"size", {{"width", r.width * s}, {"height", r.height * s}}},
                                       {"position", {{"x", r.x * s}, {"y", r.y * s}}},
                                       {"scaleFactor", static_cast<double>(s)}});
              })},
         });
}

// What a window is told to do.
void add_window_operations(FunctionTable& t) {
  add(t, {
             {"window.center", op([](WebWindow& w) { w.center(); })},
             {"window.close", on_window([](Call& c, WebWindow& w, const NoArgs&) -> Result<std::string> {
                // Answer first: closing may take the caller's own page with it.
                c.responder.resolve("null");
                c.shell.close_window(w);
                // Never reaches the page: the responder has answered, so run_shell_function
                // returns before it looks at the outcome.
                return std::string();
              })},
             {"window.hide", op([](WebWindow& w) { gtk_widget_hide(GTK_WIDGET(w.gtk_window())); })},
             {"window.show", op([](WebWindow& w) { w.show(); })},
             {"window.maximize", op([](WebWindow& w) { gtk_window_maximize(w.gtk_window()); })},
             {"window.minimize", op([](WebWindow& w) { gtk_window_iconify(w.gtk_window()); })},
             {"window.unminimize", op([](WebWindow& w) { gtk_window_deiconify(w.gtk_window()); })},
             {"window.toggle_maximize", op([](WebWindow& w) {
                // The direction is chosen from the window's state at this moment, not from an
                // earlier call, so it also follows a change the user made.
                if (w.is_maximized()) {
                  gtk_window_unmaximize(w.gtk_window());
                } else {
                  gtk_window_maximize(w.gtk_window());
                }
              })},
             {"window.set_focus", op([](WebWindow& w) { w.set_focus(); })},
             {"window.start_dragging", on_window([](Call&, WebWindow& w, const NoArgs&) -> Result<std::string> {
                // The window may refuse the drag; its reason becomes the rejection text instead of
                // a silent "null".
                if (auto s = w.start_dragging(); !s) return fail(s.error());
                return "null";
              })},
         });
}

// A window's settings.
void add_window_settings(FunctionTable& t) {
  add(t,
      {
          {"window.set_title", on_window<TitleArgs>([](Call&, WebWindow& w, const TitleArgs& a) -> Result<std::string> {
             w.set_title(a.title);
             return "null";
           })},
          {"window.set_size", on_window<SizeArgs>([](Call&, WebWindow& w, const SizeArgs& a) -> Result<std::string> {
             // Without "logical" the numbers go on with false, here and in window.set_position.
             w.set_size(a.width, a.height, a.logical.value_or(false));
             return "null";
           })},
          {"window.set_position", on_window<PositionArgs>([](Call&, WebWindow& w, const PositionArgs& a) -> Result<std::string> {
             w.set_position(a.x, a.y, a.logical.value_or(false));
             return "null";
           })},
          {"window.set_always_on_top", on_window<ValueArgs>([](Call&, WebWindow& w, const ValueArgs& a) -> Result<std::string> {
             // A request to the window manager, which may ignore it; "null" says only that it was
             // made.
             gtk_window_set_keep_above(w.gtk_window(), a.value.value_or(true));
             return "null";
           })},
          {"window.set_ignore_cursor_events",
           on_window<ValueArgs>([](Call&, WebWindow& w, const ValueArgs& a) -> Result<std::string> {
             w.set_ignore_cursor_events(a.value.value_or(true));
             return "null";
           })},
          {"window.set_cursor_icon", on_window<IconArgs>([](Call&, WebWindow& w, const IconArgs& a) -> Result<std::string> {
             if (auto s = w.set_cursor_icon(a.icon); !s) return fail(s.error());
             return "null";
           })},
      });
}

// Links and paths handed to the desktop.
void add_opener_functions(FunctionTable& t) {
  // Both methods share the signature that opener_call expects. A new opener function fits here if
  // it takes one string and a Done.
  add(t, {
             {"opener.open_url", opener_call<UrlArgs>(&Opener::open_url)},
             {"opener.reveal_item_in_dir", opener_call<PathArgs>(&Opener::reveal_item_in_dir)},
         });
}

const FunctionTable& functions() {
  // Filled on the first call and const from then on; C++ runs this initialiser once even if
  // several threads arrive together. A new group of functions is reachable only when its add
  // function is called here.
  static const FunctionTable table = [] {
    FunctionTable t;
    add_app_functions(t);
    add_event_functions(t);
    add_window_registry_functions(t);
    add_window_queries(t);
    add_window_operations(t);
    add_window_settings(t);
    add_opener_functions(t);
    return t;
  }();
  return table;
}

}  // namespace

void run_shell_function(AppShell& shell, WebWindow& sender, const std::string& fn, const std::optional<std::string>& target,
                        const Payload& payload, Responder responder) {
  const auto& table = functions();
  const auto it = table.find(fn);
  if (it == table.end()) {
    // Same wording as the router's refusal of a name that is not granted, so the page cannot tell
    // an unknown function from a forbidden one.
    responder.reject(fn + " not allowed for window " + sender.label());
    return;
  }
  const std::string target_label = target.value_or(sender.label());
  // An unknown label gives null and is not refused yet. Only handlers that go through window_of
  // fail on it; the app and event functions still run.
  WebWindow* target_window = target ? shell.find(std::string_view(*target)) : &sender;
  const Args args(fn, payload);
  Call call{shell, sender, target_window, target_label, args, responder};
  try {
    auto outcome = it->second(call);
    // Must come before the outcome is used: window.close has resolved by now, and opener_call has
    // moved the responder away. Without this return their empty strings would be sent as a second
    // answer.
    if (responder.answered()) return;
    if (outcome) {
      responder.resolve(std::move(*outcome));
    } else {
      responder.reject(std::move(outcome.error()));
    }
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject(fn + " failed");
  }
}

}  // namespace qm::shell
