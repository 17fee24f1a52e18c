// The floor of the event benchmark: a bare GTK 3 + WebKitGTK program that hands the
// lines it reads on standard input to its pages as events, through the same bridge and
// batch scripts as the program, and does nothing else.
//   qm-bench-bare-webkit WINDOWS [WIDTH HEIGHT]
// Each input line is one event payload, or "!N BODY": run the function body BODY in
// window N and print "=" and its result as JSON. Prints "ready" once every page loaded.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/bridge_script.h"

namespace {

struct Bare {
  std::vector<WebKitWebView*> views;
  std::size_t loaded = 0;
  std::string pending;
};

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  if (event == WEBKIT_LOAD_FINISHED && ++bare->loaded == bare->views.size()) print_line("ready");
}

void on_result(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string out = "=";
  char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
  out += json != nullptr ? json : "null";
  g_free(json);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  print_line(out);
}

void evaluate(WebKitWebView* view, const std::string& script, GAsyncReadyCallback done) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, done,
                                      nullptr);
}

gboolean on_input(gint fd, GIOCondition, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  char buf[65536];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  bare->pending.append(buf, static_cast<std::size_t>(n));
  std::string batch;
  const auto flush = [&] {
    if (batch.empty()) return;
    const std::string script = qm::shell::dispatch_script(batch);
    for (auto* view : bare->views) evaluate(view, script, nullptr);
    batch.clear();
  };
  std::size_t start = 0;
  for (auto nl = bare->pending.find('\n'); nl != std::string::npos; nl = bare->pending.find('\n', start)) {
    const std::string_view line(bare->pending.data() + start, nl - start);
    start = nl + 1;
    if (line.empty()) continue;
    if (line[0] != '!') {
      qm::shell::append_event(batch, "engine-trading", line);
      continue;
    }
    flush();
    const auto space = line.find(' ');
    const std::size_t index = std::strtoul(std::string(line.substr(1, space)).c_str(), nullptr, 10);
    const std::string body(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
    if (index < bare->views.size()) evaluate(bare->views[index], "(() => {" + body + "\n})()", on_result);
  }
  bare->pending.erase(0, start);
  flush();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // The same display settings the program starts with.
  setenv("GDK_BACKEND", "x11", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  const int windows = argc > 1 ? std::atoi(argv[1]) : 1;
  // A floor page compared with a program window is given the same size.
  const int width = argc > 3 ? std::atoi(argv[2]) : 640;
  const int height = argc > 3 ? std::atoi(argv[3]) : 420;
  Bare bare;
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSettings* settings = webkit_settings_new();
  for (int i = 0; i < windows; ++i) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = qm::shell::bridge_script("bare-" + std::to_string(i));
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    // Windows after the first share its web process, as the program's do.
    GObject* view = bare.views.empty() ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                               "user-content-manager", content, "settings", settings, nullptr))
                                       : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", bare.views.front(),
                                                               "user-content-manager", content, "settings", settings, nullptr));
    auto* web_view = WEBKIT_WEB_VIEW(view);
    bare.views.push_back(web_view);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load), &bare);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
    gtk_widget_show_all(window);
    webkit_web_view_load_html(web_view, "<!doctype html><title>bare</title><body>bare</body>", "http://127.0.0.1/");
  }
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &bare);
  gtk_main();
  return 0;
}
