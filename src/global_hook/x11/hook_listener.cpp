#include "global_hook/hook_listener.h"

#include <utility>
#include <variant>

#include "global_hook/hook_listen_error.h"
#include "global_hook/x11/record_hook.h"

namespace nibblet {
namespace {

// Written and read only on the hook thread; kept for the rest of the process.
HookEventSink& event_sink() {
  static auto* sink = new HookEventSink();
  return *sink;
}

}  // namespace

void run_hook_listener(HookEventSink sink, const HookErrorReporter& report_error) {
  event_sink() = std::move(sink);
  auto opened = x11::RecordHook::open();
  if (auto* error = std::get_if<HookListenError>(&opened)) {
    report_error(hook_listener_failure_message(*error));
    return;
  }
  auto& hook = std::get<std::unique_ptr<x11::RecordHook>>(opened);
  auto ran = hook->run(event_sink());
  if (auto* error = std::get_if<HookListenError>(&ran)) {
    report_error(hook_listener_failure_message(*error));
  }
}

}  // namespace nibblet
