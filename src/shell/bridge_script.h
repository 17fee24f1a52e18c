#pragma once
// The scripts the shell puts into every page: the bridge object window.__QM_IPC__ with
// the opener's link listener, the page hook run before the application closes, and the
// text of an event batch.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::shell {

// Runs at document start in the top frame; label is the window's label.
std::string bridge_script(std::string_view label);

// Lets the page save before the windows go: "quillmoor:before-close", then pagehide and
// a visibility change to hidden. Evaluates to true.
std::string_view before_close_script();

// Appends one [name, payloadText] entry to a batch being built (see dispatch_script).
void append_event(std::string& batch, std::string_view event, std::string_view payload_json);

// The call that hands a batch built by append_event to the page's listeners.
std::string dispatch_script(const std::string& batch);

}  // namespace qm::shell
