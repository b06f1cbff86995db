// The framework's own operations that the bridge script sends (subscribing to events, and moving or
// maximizing a window from its drag region), each checked against the manifest's grants for the
// calling window.
#include <gtk/gtk.h>

#include "framework/bridge_message.h"
#include "framework/main_thread.h"
#include "framework/runtime.h"
#include "framework/web_window.h"

namespace nibblet::framework {
namespace {

Result<std::string> text_arg(const Json& args, const char* key) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) {
    return Error{std::string("`") + key + "` must be a text"};
  }
  return found->get<std::string>();
}

void answer(Responder& responder, const Status& status) {
  if (status) {
    responder.resolve(nullptr);
  } else {
    responder.reject(status.error());
  }
}

}  // namespace

void Runtime::run_operation(WebWindow& window, const std::string& name, const Json& args,
                            Responder& responder) {
  if (!context_.allows(window.label(), name)) {
    responder.reject("operation `" + name + "` is not allowed for window `" + window.label() + "`");
    return;
  }

  if (name == "event:listen") {
    auto event = text_arg(args, "event");
    if (!event) return responder.reject("event:listen: " + event.error());
    if (!is_valid_event_name(event.value())) {
      return responder.reject("event:listen: invalid event name `" + event.value() + "`");
    }
    responder.resolve(window.add_listener(event.value()));
    // Behind the answer and behind the events queued already, so that what the hook sends is the
    // last the new listener hears of anything sent before it.
    if (hooks_.on_listen) {
      main_thread::post([self = shared_from_this(), label = window.label(), event = event.value()] {
        self->hooks_.on_listen(*self->handle(), label, event);
      });
    }
  } else if (name == "event:unlisten") {
    const auto id = args.find("id");
    if (id == args.end() || !id->is_number_unsigned()) {
      return responder.reject("event:unlisten: `id` must be a listener id");
    }
    window.remove_listener(id->get<uint64_t>());
    responder.resolve(nullptr);
  } else if (name == "window:start_dragging") {
    answer(responder, window.start_dragging());
  } else if (name == "window:toggle_maximize") {
    answer(responder, window.toggle_maximize());
  } else {
    responder.reject("operation `" + name + "` is not available");
  }
}

}  // namespace nibblet::framework
