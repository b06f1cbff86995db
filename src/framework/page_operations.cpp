// The framework's own operations that pages may call through the bridge, each checked against
// the manifest's grants for the calling window.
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

template <class T>
Json position_json(const T& value) {
  return Json{{"x", value.x}, {"y", value.y}};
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
  } else if (name == "event:emit" || name == "event:emit_to") {
    auto event = text_arg(args, "event");
    if (!event) return responder.reject(name + ": " + event.error());
    const Json payload = args.contains("payload") ? args["payload"] : Json();
    std::vector<std::string> targets;
    if (name == "event:emit_to") {
      auto target = text_arg(args, "target");
      if (!target) return responder.reject(name + ": " + target.error());
      targets.push_back(target.value());
    } else {
      std::lock_guard lock(windows_lock_);
      for (const auto& [label, unused] : windows_) targets.push_back(label);
    }
    for (const std::string& target : targets) {
      Status sent = emit_to(target, event.value(), payload);
      if (!sent) return responder.reject(name + ": " + sent.error());
    }
    responder.resolve(nullptr);
  } else if (name == "window:start_dragging") {
    answer(responder, window.start_dragging());
  } else if (name == "window:toggle_maximize") {
    answer(responder, window.toggle_maximize());
  } else if (name == "window:scale_factor") {
    auto scale = window.scale_factor();
    scale ? responder.resolve(scale.value()) : responder.reject(scale.error());
  } else if (name == "window:outer_position") {
    auto position = window.outer_position();
    position ? responder.resolve(position_json(position.value()))
             : responder.reject(position.error());
  } else if (name == "window:outer_size") {
    auto size = window.outer_size();
    size ? responder.resolve(Json{{"height", size.value().height}, {"width", size.value().width}})
         : responder.reject(size.error());
  } else if (name == "app:version") {
    responder.resolve(context_.version);
  } else if (name == "app:name") {
    responder.resolve(context_.product_name);
  } else if (name == "app:identifier") {
    responder.resolve(context_.identifier);
  } else {
    responder.reject("operation `" + name + "` is not available");
  }
}

}  // namespace nibblet::framework
