#include "shell_functions.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/json_text.h"
#include "app_shell.h"
#include "web_window.h"
#include "window_options.h"

namespace qm::shell {
namespace {

constexpr std::size_t kMaxEventName = 256;
constexpr std::size_t kMaxEventPayload = 16u << 20;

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
  if (c.target == nullptr || c.target->is_destroyed()) return fail("window `" + c.target_label + "` not found");
  return c.target;
}

Result<bool> flag(const Args& args, std::string_view key, bool fallback) {
  auto value = args.optional_json(key);
  if (!value) return fail(value.error());
  if (!*value) return fallback;
  if (!(*value)->is_boolean()) return fail(args.invalid(key, invalid_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

Result<int> whole_number(const Args& args, std::string_view key, double lo, double hi) {
  const auto raw = args.required(key);
  if (!raw) return fail(raw.error());
  auto value = args.optional_number(key);
  if (!value) return fail(value.error());
  if (!*value) return fail(args.invalid(key, invalid_type(**raw, "a number")));
  const double v = **value;
  if (!std::isfinite(v) || v < lo || v > hi) return fail(args.invalid(key, "the number is out of range"));
  return static_cast<int>(std::lround(v));
}

Result<std::string> event_name(const Args& args, std::string_view key) {
  auto name = args.text(key);
  if (!name) return fail(name.error());
  if (name->empty() || name->size() > kMaxEventName) return fail(args.invalid(key, "an event name is 1 to 256 characters"));
  for (const unsigned char c : *name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_' || c == '.';
    if (!ok) return fail(args.invalid(key, "an event name holds only a-z, A-Z, 0-9, '-', '/', ':', '_' and '.'"));
  }
  return name;
}

Result<std::string> event_payload(const Args& args) {
  auto payload = args.optional_json("payload");
  if (!payload) return fail(payload.error());
  std::string text = *payload ? to_compact(**payload) : "null";
  if (text.size() > kMaxEventPayload) return fail(args.invalid("payload", "the payload is too large"));
  return text;
}

// A window operation with no result.
Function op(void (*fn)(WebWindow&)) {
  return [fn](Call& c) -> Result<std::string> {
    auto w = window_of(c);
    if (!w) return fail(w.error());
    fn(**w);
    return "null";
  };
}

// A window query.
template <class F>
Function query(F fn) {
  return [fn](Call& c) -> Result<std::string> {
    auto w = window_of(c);
    if (!w) return fail(w.error());
    return fn(**w);
  };
}

// Opener functions answer when the desktop has taken the link or path.
Function opener_call(void (Opener::*method)(const std::string&, Opener::Done) const, std::string_view key) {
  return [method, key](Call& c) -> Result<std::string> {
    auto value = c.args.text(key);
    if (!value) return fail(value.error());
    auto pending = std::make_shared<Responder>(std::move(c.responder));
    (c.shell.opener().*method)(*value, [pending](Status s) {
      if (s) {
        pending->resolve("null");
      } else {
        pending->reject(s.error());
      }
    });
    return std::string();  // answered by the callback
  };
}

// A window whose close has begun is gone to the pages: it lives on only while its page
// runs its close hook, and a window asked for under its label must not be that one.
bool is_gone(const WebWindow* w) { return w == nullptr || w->is_destroyed() || w->is_closing(); }

constexpr guint kRetryMs = 20;
// Longer than a close takes (its hook's time limit and the pause after it).
constexpr int kMaxRetries = 150;

struct PendingCreate {
  AppShell* shell;
  WindowOptions options;
  std::string creator;
  int tries = 0;
};

// Creates the window at once, or once a closing window has given up the label.
void create_when_free(AppShell& shell, WindowOptions options, std::string creator) {
  const WebWindow* holder = shell.find(std::string_view(options.label));
  if (holder == nullptr || holder->is_destroyed() || !holder->is_closing()) {
    (void)shell.create_window(options, creator);
    return;
  }
  auto* pending = new PendingCreate{&shell, std::move(options), std::move(creator)};
  g_timeout_add(
      kRetryMs,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<PendingCreate*>(data);
        const WebWindow* w = p->shell->find(std::string_view(p->options.label));
        if (w != nullptr && !w->is_destroyed() && w->is_closing() && ++p->tries < kMaxRetries) return G_SOURCE_CONTINUE;
        // Past the limit the shell's own refusal ("already exists") is the answer.
        (void)p->shell->create_window(p->options, p->creator);
        delete p;
        return G_SOURCE_REMOVE;
      },
      pending);
}

const std::unordered_map<std::string_view, Function>& functions() {
  static const std::unordered_map<std::string_view, Function> table = {
      {"app.name", [](Call& c) -> Result<std::string> { return quote_json(c.shell.context().product_name); }},
      {"app.version", [](Call& c) -> Result<std::string> { return quote_json(c.shell.context().version); }},
      {"app.identifier", [](Call& c) -> Result<std::string> { return quote_json(c.shell.context().identifier); }},

      {"event.listen",
       [](Call& c) -> Result<std::string> {
         auto name = event_name(c.args, "event");
         if (!name) return fail(name.error());
         const std::uint64_t id = c.sender.listen(*name, c.shell.next_listener_id());
         if (id == 0) return fail("too many event listeners in window " + c.sender.label());
         return std::to_string(id);
       }},
      {"event.unlisten",
       [](Call& c) -> Result<std::string> {
         auto name = event_name(c.args, "event");
         if (!name) return fail(name.error());
         auto id = c.args.optional_u64("id");
         if (!id) return fail(id.error());
         if (!*id) return fail(c.args.invalid("id", "command event.unlisten missing required key id"));
         c.sender.unlisten(*name, **id);
         return "null";
       }},
      {"event.emit",
       [](Call& c) -> Result<std::string> {
         auto name = event_name(c.args, "event");
         if (!name) return fail(name.error());
         auto payload = event_payload(c.args);
         if (!payload) return fail(payload.error());
         c.shell.queue().emit(*name, std::move(*payload));
         return "null";
       }},
      {"event.emit_to",
       [](Call& c) -> Result<std::string> {
         auto target = c.args.text("target");
         if (!target) return fail(target.error());
         auto name = event_name(c.args, "event");
         if (!name) return fail(name.error());
         auto payload = event_payload(c.args);
         if (!payload) return fail(payload.error());
         c.shell.queue().emit_to({*target}, *name, std::move(*payload));
         return "null";
       }},

      {"window.create",
       [](Call& c) -> Result<std::string> {
         auto options = options_from_args(c.args);
         if (!options) return fail(options.error());
         // The outcome reaches the page as "qm://created" or "qm://error".
         create_when_free(c.shell, std::move(*options), c.sender.label());
         return "null";
       }},
      {"window.get_all",
       [](Call& c) -> Result<std::string> {
         Json all = Json::array();
         for (auto& label : c.shell.labels()) {
           if (!is_gone(c.shell.find(std::string_view(label)))) all.push_back(label);
         }
         return to_compact(all);
       }},
      {"window.exists",
       [](Call& c) -> Result<std::string> {
         auto label = c.args.text("label");
         if (!label) return fail(label.error());
         return bool_json(!is_gone(c.shell.find(std::string_view(*label))));
       }},
      {"window.title", query([](WebWindow& w) -> Result<std::string> { return quote_json(w.title()); })},
      {"window.inner_size", query([](WebWindow& w) -> Result<std::string> { return size_json(w.inner_size()); })},
      {"window.outer_size", query([](WebWindow& w) -> Result<std::string> { return size_json(w.outer_size()); })},
      {"window.inner_position",
       query([](WebWindow& w) -> Result<std::string> { return point_json(w.inner_position()); })},
      {"window.outer_position",
       query([](WebWindow& w) -> Result<std::string> { return point_json(w.outer_position()); })},
      {"window.scale_factor",
       query([](WebWindow& w) -> Result<std::string> { return std::to_string(w.scale_factor()) + ".0"; })},
      {"window.is_maximized", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_maximized()); })},
      {"window.is_minimized", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_minimized()); })},
      {"window.is_visible", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_visible()); })},
      {"window.is_focused", query([](WebWindow& w) -> Result<std::string> { return bool_json(w.is_focused()); })},
      {"window.cursor_position",
       query([](WebWindow& w) -> Result<std::string> {
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.gtk_window()));
         // Only X11 tells where the pointer is on the screen; elsewhere a zero would lie.
         if (std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display") return fail(std::string("the display gives no global cursor position"));
         GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
         int x = 0, y = 0;
         if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
         const int s = w.scale_factor();
         return point_json({x * s, y * s});
       })},
      {"window.current_monitor",
       query([](WebWindow& w) -> Result<std::string> {
         GdkMonitor* m = w.monitor();
         if (m == nullptr) return "null";
         GdkRectangle r{};
         gdk_monitor_get_geometry(m, &r);
         const int s = std::max(1, gdk_monitor_get_scale_factor(m));
         const char* model = gdk_monitor_get_model(m);
         return to_compact(Json{{"name", model != nullptr ? model : ""},
                                {"size", {{"width", r.width * s}, {"height", r.height * s}}},
                                {"position", {{"x", r.x * s}, {"y", r.y * s}}},
                                {"scaleFactor", static_cast<double>(s)}});
       })},

      {"window.center", op([](WebWindow& w) { w.center(); })},
      {"window.close",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         // Answer first: closing may take the caller's own page with it.
         c.responder.resolve("null");
         c.shell.close_window(**w);
         return std::string();
       }},
      {"window.hide", op([](WebWindow& w) { gtk_widget_hide(GTK_WIDGET(w.gtk_window())); })},
      {"window.show", op([](WebWindow& w) { w.show(); })},
      {"window.maximize", op([](WebWindow& w) { gtk_window_maximize(w.gtk_window()); })},
      {"window.minimize", op([](WebWindow& w) { gtk_window_iconify(w.gtk_window()); })},
      {"window.unminimize", op([](WebWindow& w) { gtk_window_deiconify(w.gtk_window()); })},
      {"window.toggle_maximize", op([](WebWindow& w) {
         if (w.is_maximized()) {
           gtk_window_unmaximize(w.gtk_window());
         } else {
           gtk_window_maximize(w.gtk_window());
         }
       })},
      {"window.set_focus", op([](WebWindow& w) { w.set_focus(); })},
      {"window.start_dragging",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         if (auto s = (*w)->start_dragging(); !s) return fail(s.error());
         return "null";
       }},
      {"window.set_title",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         auto title = c.args.text("title");
         if (!title) return fail(title.error());
         if (title->size() > 1024) return fail(c.args.invalid("title", "the title is longer than 1024 bytes"));
         (*w)->set_title(*title);
         return "null";
       }},
      {"window.set_size",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         auto width = whole_number(c.args, "width", 1, 65535);
         if (!width) return fail(width.error());
         auto height = whole_number(c.args, "height", 1, 65535);
         if (!height) return fail(height.error());
         auto logical = flag(c.args, "logical", false);
         if (!logical) return fail(logical.error());
         (*w)->set_size(*width, *height, *logical);
         return "null";
       }},
      {"window.set_position",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         auto x = whole_number(c.args, "x", -262144, 262144);
         if (!x) return fail(x.error());
         auto y = whole_number(c.args, "y", -262144, 262144);
         if (!y) return fail(y.error());
         auto logical = flag(c.args, "logical", false);
         if (!logical) return fail(logical.error());
         (*w)->set_position(*x, *y, *logical);
         return "null";
       }},
      {"window.set_always_on_top",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         auto value = flag(c.args, "value", true);
         if (!value) return fail(value.error());
         gtk_window_set_keep_above((*w)->gtk_window(), *value);
         return "null";
       }},
      {"window.set_ignore_cursor_events",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         auto value = flag(c.args, "value", true);
         if (!value) return fail(value.error());
         (*w)->set_ignore_cursor_events(*value);
         return "null";
       }},
      {"window.set_cursor_icon",
       [](Call& c) -> Result<std::string> {
         auto w = window_of(c);
         if (!w) return fail(w.error());
         auto icon = c.args.text("icon");
         if (!icon) return fail(icon.error());
         if (auto s = (*w)->set_cursor_icon(*icon); !s) return fail(s.error());
         return "null";
       }},

      {"opener.open_url", opener_call(&Opener::open_url, "url")},
      {"opener.reveal_item_in_dir", opener_call(&Opener::reveal_item_in_dir, "path")},
  };
  return table;
}

}  // namespace

void run_shell_function(AppShell& shell, WebWindow& sender, const std::string& fn,
                        const std::optional<std::string>& target, const Payload& payload, Responder responder) {
  const auto& table = functions();
  const auto it = table.find(fn);
  if (it == table.end()) {
    responder.reject(fn + " not allowed for window " + sender.label());
    return;
  }
  const std::string target_label = target.value_or(sender.label());
  WebWindow* target_window = target ? shell.find(std::string_view(*target)) : &sender;
  const Args args(fn, payload);
  Call call{shell, sender, target_window, target_label, args, responder};
  try {
    auto outcome = it->second(call);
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
