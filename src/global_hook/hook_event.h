// What the hook layer reports to its one callback.
#pragma once

#include <functional>
#include <variant>

#include "global_hook/hook_key.h"

namespace nibblet {

struct HookEvent {
  // A key press (auto-repeats and presses with Alt included).
  struct KeyDown {
    HookKey key;
    friend bool operator==(const KeyDown&, const KeyDown&) = default;
  };
  // The left button went down.
  struct ButtonDown {
    friend bool operator==(const ButtonDown&, const ButtonDown&) = default;
  };
  // The pointer moved; position in physical screen pixels.
  struct PointerMove {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointerMove&, const PointerMove&) = default;
  };

  std::variant<KeyDown, ButtonDown, PointerMove> kind;

  friend bool operator==(const HookEvent&, const HookEvent&) = default;
};

// Called on the hook thread, one event at a time, from inside the input path of the desktop: it
// must return quickly and never wait.
using HookEventSink = std::function<void(const HookEvent&)>;

}  // namespace nibblet
