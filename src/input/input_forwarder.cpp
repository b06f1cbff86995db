#include "input/input_forwarder.h"

#include <type_traits>
#include <utility>

#include "input/input_events.h"
#include "input/mouse_payload.h"

namespace nibblet {

ForwarderEnvironment ForwarderEnvironment::of(std::shared_ptr<StateMachine> machine) {
  return {[] { return std::chrono::steady_clock::now(); }, [machine] { machine->mark_input(); },
          [machine](PetState state) { machine->set_state(state); }};
}

InputForwarder::InputForwarder(framework::AppHandlePtr app, ForwarderEnvironment environment)
    : app_(std::move(app)), environment_(std::move(environment)) {
  // So that the first move is always accepted.
  last_accepted_move_ = environment_.now() - std::chrono::seconds(1);
}

void InputForwarder::handle(const InputMessage& message) {
  environment_.mark_input();
  std::visit(
      [&](const auto& input) {
        using Kind = std::decay_t<decltype(input)>;
        if constexpr (std::is_same_v<Kind, InputMessage::Key>) {
          environment_.set_state(PetState::kBusy);
          (void)app_->emit_to(kPetWindowLabel, kKeyEvent, key_payload(input.name));
        } else if constexpr (std::is_same_v<Kind, InputMessage::Click>) {
          environment_.set_state(PetState::kBusy);
          (void)app_->emit_to(kPetWindowLabel, kClickEvent, click_payload());
        } else {
          handle_move(input.x, input.y);
        }
      },
      message.kind);
}

void InputForwarder::handle_move(double x, double y) {
  const auto now = environment_.now();
  if (now - last_accepted_move_ < kMoveInterval) return;
  last_accepted_move_ = now;

  double dx = 0;
  double dy = 0;
  if (previous_position_) {
    dx = x - previous_position_->x;
    dy = y - previous_position_->y;
  }
  previous_position_ = Point{x, y};

  framework::WindowPtr window = app_->get_window(kPetWindowLabel);
  if (!window) return;
  auto position = window->outer_position();
  if (!position) return;
  auto size = window->outer_size();
  if (!size) return;
  const MousePayload payload = make_mouse_payload(x, y, dx, dy, position.value(), size.value());
  (void)app_->emit_to(kPetWindowLabel, kMouseEvent, mouse_payload_json(payload));
}

void forward_input_events(framework::AppHandlePtr app, InputReceiver receiver,
                          ForwarderEnvironment environment) {
  InputForwarder forwarder(std::move(app), std::move(environment));
  while (auto message = receiver.receive()) forwarder.handle(*message);
}

}  // namespace nibblet
