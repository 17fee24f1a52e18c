#include "app_shell.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "automation.h"
#include "base/data_dir.h"
#include "base/json_text.h"
#include "scheme.h"

namespace qm::shell {
namespace {

constexpr std::size_t kMaxWindows = 64;
// A page gets 1.5 s for its save hook, then a short pause lets its late calls land. A
// window closed alone goes at once when its hook gives no answer; the application's end
// keeps the pause either way.
constexpr CloseTiming kWindowClose{1500, 80, 0};
constexpr CloseTiming kAppClose{1500, 80, 80};

void set_default_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return;
  }
  auto bytes = Ref<GBytes, g_bytes_unref>::adopt(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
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

AppShell::AppShell(AppContext context, Dispatcher& dispatcher, std::shared_ptr<EventQueue> queue, const Opener& opener,
                   bool automation)
    : context_(std::move(context)),
      queue_(std::move(queue)),
      opener_(opener),
      automation_(automation),
      router_(*this, dispatcher, queue_),
      batches_(windows_) {}

AppShell::~AppShell() { queue_->set_drain(nullptr); }

Status AppShell::start() {
  const auto [data_dir, cache_dir] = web_data_dirs();
  auto manager = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  if (!manager) return fail("cannot create the web data store");
  web_context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!web_context_) return fail("cannot create the web context");
  WebKitWebContext* ctx = web_context_.get();
  // Every window loads the same page and assets. With no memory cache each window fetched,
  // decoded and parsed its own copy of every script, style sheet and font; a cache of
  // moderate size lets all windows of the one web process share a single copy.
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_app_scheme(ctx);
  if (automation_) enable_automation(ctx, *this);

  settings_ = Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings_.get(), FALSE);
  // The windows never go back to an earlier page, so none is kept for it.
  webkit_settings_set_enable_page_cache(settings_.get(), FALSE);

  set_default_icon(context_.icon);
  queue_->set_drain([this](std::deque<QueueItem>&& items) { batches_.take(std::move(items)); });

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

WebWindow* AppShell::find(std::string_view label) const { return windows_.find(label); }

WebWindow* AppShell::find(std::uint64_t id) const { return windows_.find(id); }

std::vector<std::string> AppShell::labels() const { return windows_.labels(); }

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
  auto url = page_url(options);
  if (!url) return refuse(url.error());
  auto parent = parent_of(options);
  if (!parent) return refuse(parent.error());
  WindowOptions effective = options;
  if (effective.title.empty()) effective.title = context_.product_name;

  // Every view shares the first one's web process: one process for all windows.
  WebWindow& window =
      windows_.add(std::make_unique<WebWindow>(*this, ++window_ids_, effective, std::move(*url), web_context_.get(),
                                               settings_.get(), windows_.related_view(), *parent, automation_));
  std::vector<std::string> targets{options.label};
  if (!creator.empty() && creator != options.label) targets.push_back(creator);
  emit_scoped(std::move(targets), "qm://created", to_compact(Json{{"label", options.label}}));
  return &window;
}

Result<std::string> AppShell::page_url(const WindowOptions& options) const {
  if (!options.load_page) return std::string();
  return resolve_app_url(options.url);
}

Result<GtkWindow*> AppShell::parent_of(const WindowOptions& options) const {
  if (options.parent.empty()) return static_cast<GtkWindow*>(nullptr);
  WebWindow* owner = find(options.parent);
  if (owner == nullptr || owner->is_destroyed()) return fail("parent window `" + options.parent + "` not found");
  return owner->gtk_window();
}

void AppShell::close_window(WebWindow& window) {
  if (window.label() == "main") {
    begin_shutdown();
    return;
  }
  if (window.is_destroyed() || window.is_closing()) return;
  close_alone(window);
}

void AppShell::close_alone(WebWindow& window) {
  // The page forgets what it held (undocked panels, its record) before its window goes,
  // also when the window manager closes it.
  window.set_closing();
  close_hooks_.run({window.view()}, kWindowClose, [this, id = window.id()] {
    if (WebWindow* w = find(id); w != nullptr && !w->is_destroyed()) w->destroy();
  });
}

void AppShell::emit_scoped(std::vector<std::string> targets, std::string_view event, std::string payload_json) {
  queue_->emit_to(std::move(targets), event, std::move(payload_json));
}

void AppShell::on_window_destroyed(WebWindow& window) {
  windows_.remove(window);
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
  router_.route(sender, value, reply);
}

void AppShell::begin_shutdown() {
  if (shutting_down_) return;
  shutting_down_ = true;
  emit_scoped({"main"}, "qm://close-requested", "null");
  queue_->drain_now();
  batches_.flush();
  std::vector<WebKitWebView*> views;
  for (WebWindow* window : windows_.all()) {
    if (!window->is_destroyed()) views.push_back(window->view());
  }
  // The hooks' own calls (a workspace save) arrive before their evaluation result; the
  // pause also lets calls the page makes a moment later run before the windows go.
  close_hooks_.run(
      views, kAppClose, [this] { exit_now(); }, [this] { settling_ = true; });
}

void AppShell::exit_now() {
  settling_ = true;
  queue_->drain_now();
  batches_.flush();
  for (WebWindow* w : windows_.closing_order()) {
    if (!w->is_destroyed()) w->destroy();
  }
  std::fflush(nullptr);
  // Tasks and blocking calls still in flight end with the process.
  _exit(0);
}

}  // namespace qm::shell
