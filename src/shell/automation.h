#pragma once
// Remote control by WebDriver (only with --automation).
#include <webkit2/webkit2.h>

namespace qm::shell {

class AppShell;

// Allows automation on the context and answers the driver's sessions: application name and
// version, and a new window's view for every "new window" the driver asks for.
void enable_automation(WebKitWebContext* context, AppShell& shell);

}  // namespace qm::shell
