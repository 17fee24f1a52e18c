#pragma once
// The shell's own page functions (application, events, windows, opener). The caller has
// already checked the sender's permission; every call is answered through the responder.
#include <optional>
#include <string>

#include "base/args.h"
#include "base/host.h"

namespace qm::shell {

class AppShell;
class WebWindow;

// target: the label the call is aimed at, or none for the sender itself.
void run_shell_function(AppShell& shell, WebWindow& sender, const std::string& fn, const std::optional<std::string>& target,
                        const Payload& payload, Responder responder);

}  // namespace qm::shell
