#include "input/input_listener.h"

#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/debug_log.h"
#include "global_hook/key_table.h"
#include "input/input_forwarder.h"
#include "input/listener_error.h"

namespace nibblet {

void start_input_listener(framework::AppHandlePtr app, std::shared_ptr<StateMachine> machine) {
  std::thread(input_thread, std::move(app), std::move(machine)).detach();
}

void input_thread(framework::AppHandlePtr app, std::shared_ptr<StateMachine> machine) {
  auto [sender, receiver] = make_input_channel();
  HookErrorReporter report_error = [machine](std::string message) {
    report_listener_error(*machine, message);
  };
  try {
    std::thread(hook_listener_thread, std::move(sender), std::move(report_error)).detach();
  } catch (const std::system_error&) {
    // Without a hook thread this thread has nothing to do; the rest of the program runs on.
    return;
  }
  append_debug_log("input: listener thread spawned");
  forward_input_events(std::move(app), std::move(receiver), ForwarderEnvironment::of(machine));
}

void hook_listener_thread(InputSender sender, HookErrorReporter report_error) {
  run_hook_listener(
      [sender = std::move(sender)](const HookEvent& event) { on_hook_event(sender, event); },
      report_error);
}

void on_hook_event(const InputSender& sender, const HookEvent& event) {
  std::visit(
      [&](const auto& hook_event) {
        using Kind = std::decay_t<decltype(hook_event)>;
        if constexpr (std::is_same_v<Kind, HookEvent::KeyDown>) {
          (void)sender.send({InputMessage::Key{hook_key_name(hook_event.key)}});
        } else if constexpr (std::is_same_v<Kind, HookEvent::ButtonDown>) {
          (void)sender.send({InputMessage::Click{}});
        } else {
          (void)sender.send({InputMessage::Move{hook_event.x, hook_event.y}});
        }
      },
      event.kind);
}

}  // namespace nibblet
