/*
 * Lets a WebDriver session drive the application: each session that starts on the context is told
 * the application's name and version, and its requests for a view go to the shell.
 */
#include "automation.h"

#include <cstdlib>
#include <string>

#include "app_shell.h"

namespace qm::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer shell) {
  return static_cast<AppShell*>(shell)->create_automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell) {
  const auto& ctx = static_cast<AppShell*>(shell)->context();
  unsigned part[3] = {0, 0, 0};
  const char* p = ctx.version.c_str();
  // Reads up to three numbers separated by dots: "2.5" gives 2, 5, 0 and "1.4.2-rc" gives 1, 4, 2,
  // as the loop ends at a number with no dot behind it.
  for (unsigned& v : part) {
    char* end = nullptr;
    v = static_cast<unsigned>(std::strtoul(p, &end, 10));
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, ctx.product_name.c_str());
  webkit_application_info_set_version(info, part[0], part[1], part[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell);
}

}  // namespace

void enable_automation(WebKitWebContext* context, AppShell& shell) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The signal carries a bare pointer, so the shell must live as long as sessions can start.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace qm::shell
