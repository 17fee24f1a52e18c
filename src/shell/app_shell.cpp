#include "app_shell.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/data_dir.h"
#include "base/json_text.h"
#include "automation.h"
#include "bridge_script.h"
#include "scheme.h"
#include "shell_functions.h"

namespace qm::shell {
namespace {

constexpr std::size_t kMaxWindows = 64;
constexpr std::size_t kMaxMessageBytes = 64u << 20;
constexpr guint kHookTimeoutMs = 1500;
constexpr guint kSettleMs = 80;

void set_default_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return;
  }
  auto bytes = Ref<GBytes, g_bytes_unref>::adopt(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                                icon.height, icon.width * 4));
  if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
}

// The web view's own data (local storage, caches) lives in the user's data folder.
std::pair<std::string, std::string> web_data_dirs() {
  const auto base = client_data_dir();
  const auto root = base / "webkit";
  const auto data = root / "data";
  const auto cache = root / "cache";
  for (const auto& dir : {base, root, data, cache}) {
    if (auto made = create_private_dir(dir); !made) {
      std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), made.error().c_str());
    }
  }
  return {data.string(), cache.string()};
}

}  // namespace

AppShell::AppShell(AppContext context, Dispatcher& dispatcher, std::shared_ptr<EventQueue> queue,
                   const Opener& opener, bool automation)
    : context_(std::move(context)),
      dispatcher_(dispatcher),
      queue_(std::move(queue)),
      opener_(opener),
      automation_(automation) {}

AppShell::~AppShell() {
  queue_->set_drain(nullptr);
  if (hook_timeout_ != 0) g_source_remove(hook_timeout_);
}

Status AppShell::start() {
  const auto [data_dir, cache_dir] = web_data_dirs();
  auto manager = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  if (!manager) return fail("cannot create the web data store");
  web_context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!web_context_) return fail("cannot create the web context");
  WebKitWebContext* ctx = web_context_.get();
  // The pages come from memory; a browser-sized cache would only hold copies.
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(ctx);
  if (automation_) enable_automation(ctx, *this);

  settings_ = Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings_.get(), FALSE);

  set_default_icon(context_.icon);
  queue_->set_drain([this](std::deque<QueueItem>&& items) { drain(std::move(items)); });

  // A polite end (logout, service stop) closes like the user closing main: pages save first.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          static_cast<AppShell*>(self)->begin_shutdown();
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  for (const auto& config : context_.windows) {
    auto made = create_window(options_from_config(config), "");
    if (!made) return fail(made.error());
  }
  return {};
}

void AppShell::run() { gtk_main(); }

WebWindow* AppShell::find(std::string_view label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebWindow* AppShell::find(std::uint64_t id) const {
  for (const auto& [label, window] : windows_) {
    if (window->id() == id) return window.get();
  }
  return nullptr;
}

std::vector<std::string> AppShell::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, window] : windows_) {
    if (!window->is_destroyed()) out.push_back(label);
  }
  return out;
}

Result<WebWindow*> AppShell::create_window(const WindowOptions& options, const std::string& creator) {
  const auto refuse = [&](std::string why) -> Result<WebWindow*> {
    if (!creator.empty()) {
      emit_scoped({creator}, "qm://error", to_compact(Json{{"label", options.label}, {"error", why}}));
    }
    return fail(std::move(why));
  };
  if (shutting_down_) return refuse("the application is closing");
  if (!valid_label(options.label)) return refuse("invalid window label `" + options.label + "`");
  if (windows_.contains(options.label)) return refuse("a window with label `" + options.label + "` already exists");
  if (windows_.size() >= kMaxWindows) return refuse("too many windows are open");
  std::string url;
  if (options.load_page) {
    auto resolved = resolve_app_url(options.url);
    if (!resolved) return refuse(resolved.error());
    url = std::move(*resolved);
  }
  GtkWindow* parent = nullptr;
  if (!options.parent.empty()) {
    WebWindow* owner = find(options.parent);
    if (owner == nullptr || owner->is_destroyed()) return refuse("parent window `" + options.parent + "` not found");
    parent = owner->gtk_window();
  }
  WindowOptions effective = options;
  if (effective.title.empty()) effective.title = context_.product_name;

  // Every view shares the first one's web process: one process for all windows.
  WebKitWebView* related = nullptr;
  if (WebWindow* main = find(std::string_view("main")); main != nullptr && !main->is_destroyed()) {
    related = main->view();
  } else {
    for (const auto& [label, window] : windows_) {
      if (!window->is_destroyed()) {
        related = window->view();
        break;
      }
    }
  }
  auto window = std::make_unique<WebWindow>(*this, ++window_ids_, effective, url, web_context_.get(),
                                            settings_.get(), related, parent, automation_);
  WebWindow* raw = window.get();
  windows_.emplace(options.label, std::move(window));

  std::vector<std::string> targets{options.label};
  if (!creator.empty() && creator != options.label) targets.push_back(creator);
  emit_scoped(std::move(targets), "qm://created", to_compact(Json{{"label", options.label}}));
  return raw;
}

void AppShell::close_window(WebWindow& window) {
  if (window.label() == "main") {
    begin_shutdown();
    return;
  }
  if (window.is_destroyed() || window.is_closing()) return;
  // The page forgets what it held (undocked panels, its record) before its window goes,
  // also when the window manager closes it.
  window.set_closing();
  struct Pending {
    AppShell* shell;
    std::uint64_t id;
    guint timeout = 0;
    bool done = false;
  };
  // Freed by the evaluation's callback, which WebKit always calls (with an error when the
  // view went first).
  auto* pending = new Pending{this, window.id()};
  pending->timeout = g_timeout_add(
      kHookTimeoutMs,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        p->timeout = 0;
        if (!p->done) {
          p->done = true;
          if (WebWindow* w = p->shell->find(p->id); w != nullptr && !w->is_destroyed()) w->destroy();
        }
        return G_SOURCE_REMOVE;
      },
      pending);
  const std::string_view hook = before_close_script();
  webkit_web_view_evaluate_javascript(
      window.view(), hook.data(), static_cast<gssize>(hook.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        ErrorSlot error;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
          g_object_unref(value);
        }
        auto* p = static_cast<Pending*>(data);
        if (p->timeout != 0) g_source_remove(p->timeout);
        p->timeout = 0;
        if (!p->done) {
          p->done = true;
          // The hook's own calls (storage writes) are in; a short pause lets late ones land.
          g_timeout_add(
              kSettleMs,
              [](gpointer d) -> gboolean {
                auto* q = static_cast<Pending*>(d);
                if (WebWindow* w = q->shell->find(q->id); w != nullptr && !w->is_destroyed()) w->destroy();
                delete q;
                return G_SOURCE_REMOVE;
              },
              p);
          return;
        }
        delete p;
      },
      pending);
}

void AppShell::emit_scoped(std::vector<std::string> targets, std::string_view event, std::string payload_json) {
  queue_->emit_to(std::move(targets), event, std::move(payload_json));
}

void AppShell::on_window_destroyed(WebWindow& window) {
  const auto it = windows_.find(window.label());
  if (it != windows_.end() && it->second.get() == &window) {
    // Freed later: this runs inside the window's own signal emission.
    closed_.push_back(std::move(it->second));
    windows_.erase(it);
    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<AppShell*>(self)->closed_.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  if (window.label() == "main" && !settling_) {
    // main went without a close request (its native window was destroyed): end now.
    exit_now();
  }
}

WebKitWebView* AppShell::create_automation_view() {
  // A session starts on `main`; every further window the driver asks for is a new one.
  if (!main_given_to_automation_) {
    if (WebWindow* main = find(std::string_view("main")); main != nullptr && !main->is_destroyed()) {
      main_given_to_automation_ = true;
      return main->view();
    }
  }
  WindowOptions options;
  options.label = "automation-" + std::to_string(++automation_windows_);
  options.load_page = false;
  auto made = create_window(options, "");
  if (!made) {
    std::fprintf(stderr, "cannot open a window for automation: %s\n", made.error().c_str());
    return nullptr;
  }
  return (*made)->view();
}

void AppShell::on_script_message(WebWindow& sender, JSCValue* value, WebKitScriptMessageReply* reply) {
  ScriptReply answer(reply, value != nullptr ? jsc_value_get_context(value) : nullptr);
  const auto refuse = [&](const std::string& text) { queue_->push_reply(sender.id(), std::move(answer), false, text); };
  try {
    // Only pages of the application's origin talk to native code.
    if (!sender.shows_app_page()) return refuse("messages are accepted only from the application's own pages");
    if (value == nullptr || !jsc_value_is_string(value)) return refuse("a message must be JSON text");
    GChars raw(jsc_value_to_string(value));
    const std::string_view text = raw ? std::string_view(raw.get()) : std::string_view();
    if (text.size() > kMaxMessageBytes) return refuse("the message is too large");
    auto message = parse_json(text);
    if (!message) return refuse("invalid message: " + message.error());
    if (!message->is_object()) return refuse("a message must be a JSON object");
    const Json& m = *message;
    const auto kind = m.find("kind");
    if (kind == m.end() || !kind->is_string()) return refuse("a message needs a \"kind\" text");

    const auto args_of = [&](Payload& payload) -> bool {
      const auto a = m.find("args");
      if (a == m.end() || a->is_null()) return true;
      if (!a->is_object()) return false;
      payload.value = *a;
      return true;
    };

    if (*kind == "command") {
      const auto cmd = m.find("cmd");
      if (cmd == m.end() || !cmd->is_string()) return refuse("a command message needs a \"cmd\" text");
      Payload payload;
      if (!args_of(payload)) return refuse("the command's \"args\" must be an object");
      const std::string name = cmd->get<std::string>();
      dispatcher_.handle(name, std::move(payload),
                         Responder(std::make_shared<QueuedReply>(queue_, sender.id(), std::move(answer))));
      return;
    }
    if (*kind == "shell") {
      const auto fn = m.find("fn");
      if (fn == m.end() || !fn->is_string()) return refuse("a shell message needs an \"fn\" text");
      std::optional<std::string> target;
      if (const auto t = m.find("target"); t != m.end() && !t->is_null()) {
        if (!t->is_string()) return refuse("the message's \"target\" must be a window label or null");
        target = t->get<std::string>();
      }
      Payload payload;
      if (!args_of(payload)) return refuse("the function's \"args\" must be an object");
      const std::string name = fn->get<std::string>();
      // The sender's label decides, whatever window the call is aimed at.
      if (!permitted(sender.label()) || !shell_function_granted(name)) {
        return refuse(name + " not allowed for window " + sender.label());
      }
      run_shell_function(*this, sender, name, target, payload,
                         Responder(std::make_shared<QueuedReply>(queue_, sender.id(), std::move(answer))));
      return;
    }
    return refuse("unknown message kind " + kind->get<std::string>());
  } catch (const std::exception& e) {
    if (answer) refuse(std::string("the message failed: ") + e.what());
  } catch (...) {
    if (answer) refuse("the message failed");
  }
}

namespace {

struct BatchDone {
  AppShell* shell;
  std::uint64_t window_id;
  // Kept until the page has run the batch, so the backlog counts it until then.
  std::shared_ptr<const void> events;
};

}  // namespace

void AppShell::drain(std::deque<QueueItem>&& items) {
  for (auto& item : items) {
    if (auto* event = std::get_if<EventDelivery>(&item)) {
      // Escaped once, however many windows get it.
      std::shared_ptr<const HeldEvent> entry;
      const auto add = [&](WebWindow* w) {
        if (w == nullptr || w->is_destroyed() || !w->listens(event->event)) return;
        if (!entry) {
          std::string text;
          append_event(text, event->event, event->payload_json);
          entry = std::make_shared<const HeldEvent>(HeldEvent{std::move(text), std::move(event->charge)});
        }
        deliveries_[w->id()].held.push_back(entry);
      };
      if (event->targets.empty()) {
        for (const auto& [label, window] : windows_) add(window.get());
      } else {
        std::set<std::string_view> seen;
        for (const auto& target : event->targets) {
          if (seen.insert(target).second) add(find(std::string_view(target)));
        }
      }
    } else {
      auto& reply = std::get<ReplyDelivery>(item);
      const auto it = deliveries_.find(reply.window_id);
      // Events queued before this answer reach the window first.
      if (it != deliveries_.end() && !it->second.held.empty() && find(reply.window_id) != nullptr) {
        it->second.replies.push_back({it->second.held.size(), std::move(reply)});
      } else {
        reply.reply.answer(reply.ok, reply.text);
      }
    }
  }
  send_held(false);
}

void AppShell::send_held(bool force) {
  // Windows that get the same events share one script text.
  std::vector<std::pair<std::shared_ptr<const Entries>, std::string>> built;
  for (auto it = deliveries_.begin(); it != deliveries_.end();) {
    auto& [id, d] = *it;
    WebWindow* w = find(id);
    if (w == nullptr || w->is_destroyed()) {
      it = deliveries_.erase(it);
      continue;
    }
    ++it;
    if (d.held.empty() || (!force && d.in_flight > 0)) continue;
    // Up to the first waiting answer, which then goes out right behind its events.
    const std::size_t cut = force || d.replies.empty() ? d.held.size() : d.replies.front().after;
    const auto cut_at = d.held.begin() + static_cast<std::ptrdiff_t>(cut);
    auto same = std::find_if(built.begin(), built.end(), [&](const auto& b) {
      return std::equal(b.first->begin(), b.first->end(), d.held.begin(), cut_at);
    });
    if (same == built.end()) {
      auto events = std::make_shared<const Entries>(d.held.begin(), cut_at);
      std::string batch;
      for (const auto& entry : *events) {
        if (!batch.empty()) batch += ',';
        batch += entry->text;
      }
      built.emplace_back(std::move(events), dispatch_script(batch));
      same = std::prev(built.end());
    }
    d.held.erase(d.held.begin(), cut_at);
    ++d.in_flight;
    const std::string& script = same->second;
    webkit_web_view_evaluate_javascript(w->view(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, &AppShell::on_batch_done,
                                        new BatchDone{this, id, same->first});
    for (auto& waiting : d.replies) waiting.after -= std::min(waiting.after, cut);
    while (!d.replies.empty() && d.replies.front().after == 0) {
      auto& reply = d.replies.front().reply;
      reply.reply.answer(reply.ok, reply.text);
      d.replies.pop_front();
    }
  }
}

void AppShell::on_batch_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BatchDone> done(static_cast<BatchDone*>(data));
  ErrorSlot error;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
    g_object_unref(value);
  }
  done->events.reset();
  AppShell& shell = *done->shell;
  const auto it = shell.deliveries_.find(done->window_id);
  if (it == shell.deliveries_.end()) return;
  if (--it->second.in_flight > 0 || it->second.held.empty() || shell.send_scheduled_) return;
  // On the next turn of the loop, so windows whose batches end together share a text.
  // At the event queue's own priority, so drawing does not keep events waiting.
  shell.send_scheduled_ = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* s = static_cast<AppShell*>(self);
        s->send_scheduled_ = false;
        s->send_held(false);
        return G_SOURCE_REMOVE;
      },
      &shell, nullptr);
}

void AppShell::begin_shutdown() {
  if (shutting_down_) return;
  shutting_down_ = true;
  emit_scoped({"main"}, "qm://close-requested", "null");
  queue_->drain_now();
  send_held(true);
  const std::string_view hook = before_close_script();
  for (const auto& [label, window] : windows_) {
    if (window->is_destroyed()) continue;
    ++hooks_pending_;
    webkit_web_view_evaluate_javascript(window->view(), hook.data(), static_cast<gssize>(hook.size()), nullptr,
                                        nullptr, nullptr, &AppShell::on_hook_done, this);
  }
  if (hooks_pending_ == 0) {
    settle_then_exit();
    return;
  }
  hook_timeout_ = g_timeout_add(
      kHookTimeoutMs,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<AppShell*>(self);
        shell->hook_timeout_ = 0;
        shell->settle_then_exit();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppShell::on_hook_done(GObject* source, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
    g_object_unref(value);
  }
  static_cast<AppShell*>(self)->hook_finished();
}

void AppShell::hook_finished() {
  if (--hooks_pending_ <= 0) settle_then_exit();
}

void AppShell::settle_then_exit() {
  if (settling_) return;
  settling_ = true;
  if (hook_timeout_ != 0) {
    g_source_remove(hook_timeout_);
    hook_timeout_ = 0;
  }
  // The hooks' own calls (a workspace save) arrive before their evaluation result; this
  // short pause also lets calls the page makes a moment later run before the windows go.
  g_timeout_add(
      kSettleMs,
      [](gpointer self) -> gboolean {
        static_cast<AppShell*>(self)->exit_now();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppShell::exit_now() {
  settling_ = true;
  queue_->drain_now();
  send_held(true);
  // Owned windows first, then main (which would take them along anyway).
  std::vector<WebWindow*> order;
  for (const auto& [label, window] : windows_) {
    if (label != "main") order.push_back(window.get());
  }
  if (WebWindow* main = find(std::string_view("main"))) order.push_back(main);
  for (WebWindow* w : order) {
    if (!w->is_destroyed()) w->destroy();
  }
  std::fflush(nullptr);
  // Tasks and blocking calls still in flight end with the process.
  _exit(0);
}

}  // namespace qm::shell
