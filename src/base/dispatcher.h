#pragma once
// The command dispatcher: matches a call's name, takes its arguments, and runs the
// command on the GTK thread (synchronous ones) or as a task (asynchronous ones).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "args.h"
#include "host.h"
#include "registry.h"
#include "runtime.h"
#include "serial_lane.h"

namespace qm {

// What a command body may use besides its arguments.
struct CommandContext {
  const Registry& registry;
  std::shared_ptr<EventSink> app;
  Runtime& runtime;
};

// A command's body: its result as JSON text, or its rejection text.
using CommandBody = std::function<Result<std::string>(const CommandContext&, const Args&)>;

// A body that receives its declared arguments (read_args) in place of the raw ones; a
// rejection of theirs answers the call before the body runs.
template <class A, class F>
CommandBody with_args(F body) {
  return [body = std::move(body)](const CommandContext& ctx, const Args& args) -> Result<std::string> {
    auto taken = read_args<A>(args);
    if (!taken) return fail(std::move(taken.error()));
    return body(ctx, *taken);
  };
}

enum class CommandKind { sync, async };

struct CommandSpec {
  std::string name;
  CommandKind kind;
  CommandBody body;
  // For an async command that must run in arrival order with others of its lane.
  SerialLane* (*lane)(const Registry&) = nullptr;
};

class Dispatcher {
 public:
  Dispatcher(const std::vector<CommandSpec>& table, CommandContext context);

  // False only for an unknown name (the caller then rejects with command_not_found).
  // Otherwise the call has been answered (sync) or handed to a task (async).
  bool dispatch_command(const std::string& name, Payload payload, Responder& responder);

  // Dispatches, answering an unknown name with "Command {} not found".
  void handle(const std::string& name, Payload payload, Responder responder);

  // An asynchronous command that keeps no order with others (no lane), which a caller
  // may run on its own thread with run_command; nullptr for any other name.
  const CommandSpec* free_async(const std::string& name) const;
  const CommandContext& context() const { return context_; }

 private:
  std::unordered_map<std::string, CommandSpec> commands_;
  CommandContext context_;
};

std::string command_not_found(std::string_view name);

// Runs a body and turns its outcome (an exception included) into one answer.
void run_command(const CommandSpec& spec, const CommandContext& context, const Payload& payload, Responder& responder);

}  // namespace qm
