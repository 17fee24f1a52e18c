/*
 * Looks up a named call in a table filled at construction and turns the command's outcome into its
 * answer. A synchronous command runs inside dispatch_command; an asynchronous one becomes a job on
 * its serial lane or, without one, on the runtime. Both routes end in run_command.
 */
#include "dispatcher.h"

namespace qm {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Dispatcher::Dispatcher(const std::vector<CommandSpec>& table, CommandContext context) : context_(std::move(context)) {
  // emplace keeps the first of two specs that share a name.
  for (const auto& spec : table) commands_.emplace(spec.name, spec);
}

void run_command(const CommandSpec& spec, const CommandContext& context, const Payload& payload, Responder& responder) {
  // An exception becomes a rejection here, which is dropped if the responder has already answered.
  try {
    const Args args(spec.name, payload);
    auto outcome = spec.body(context, args);
    if (outcome) {
      responder.resolve(std::move(*outcome));
    } else {
      responder.reject(std::move(outcome.error()));
    }
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("command failed");
  }
}

bool Dispatcher::dispatch_command(const std::string& name, Payload payload, Responder& responder) {
  const auto it = commands_.find(name);
  // The responder is still unmoved here, so handle can reject with it.
  if (it == commands_.end()) return false;
  const CommandSpec& spec = it->second;
  if (spec.kind == CommandKind::sync) {
    run_command(spec, context_, payload, responder);
    return true;
  }
  // Responder is move-only; sharing it keeps the job copyable. The job refers to spec inside
  // commands_, so the dispatcher must outlive it.
  auto shared = std::make_shared<Responder>(std::move(responder));
  auto job = [&spec, context = context_, payload = std::move(payload), shared]() mutable {
    run_command(spec, context, payload, *shared);
  };
  if (spec.lane != nullptr) {
    spec.lane(context_.registry)->post(context_.runtime, std::move(job));
  } else {
    context_.runtime.spawn_blocking(std::move(job));
  }
  return true;
}

const CommandSpec* Dispatcher::free_async(const std::string& name) const {
  const auto it = commands_.find(name);
  if (it == commands_.end() || it->second.kind != CommandKind::async || it->second.lane != nullptr) return nullptr;
  return &it->second;
}

void Dispatcher::handle(const std::string& name, Payload payload, Responder responder) {
  if (!dispatch_command(name, std::move(payload), responder)) responder.reject(command_not_found(name));
}

}  // namespace qm
