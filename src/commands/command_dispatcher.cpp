/*
 * Routes each command call from the pages to a run function, found by exact name in a fixed table.
 * Each run function reads its arguments by key and calls the command's own module. It then answers
 * through the call's responder, resolving with a value or null, or rejecting with the error text.
 * A missing or mistyped argument rejects the call before the command runs. open_settings hands its
 * responder to a task that answers later, and quit_app answers before it acts.
 */
#include "commands/command_dispatcher.h"

#include <array>
#include <string_view>

#include "app/debug_log.h"
#include "app/window_labels.h"
#include "commands/app_state.h"
#include "commands/command_args.h"
#include "commands/config_commands.h"
#include "commands/debug_dump.h"
#include "commands/open_url.h"
#include "commands/quit.h"
#include "commands/settings_window.h"
#include "commands/window_nudge.h"
#include "commands/window_placement.h"
#include "config/app_config.h"
#include "input/input_events.h"
#include "state_machine/state_machine.h"

namespace nibblet {

namespace {

using framework::AppHandle;
using framework::Invoke;
using framework::Json;
using framework::Responder;

// Resolves with the record already serialized to JSON bytes by app_config_to_json_bytes, not as a
// Json value; a failed result rejects with its error text.
void reply_config(Responder& responder, const Result<AppConfig>& config) {
  if (config.ok()) {
    responder.resolve_raw(app_config_to_json_bytes(config.value()));
  } else {
    responder.reject(config.error());
  }
}

// Shared answer for commands whose success carries no value: null on success, the error text
// otherwise.
void reply_status(Responder& responder, const Status& status) {
  if (status.ok()) {
    responder.resolve(nullptr);
  } else {
    responder.reject(status.error());
  }
}

void run_get_config(AppHandle& app, const Invoke& call) {
  reply_config(*call.responder, get_config(app));
}

void run_set_config(AppHandle& app, const Invoke& call) {
  auto patch = read_any_arg(call.args, call.command, "patch");
  // read_any_arg passes any JSON value through, null included; apply_config_patch then changes no
  // field for a patch that is not an object, though set_config still saves and emits.
  if (!patch.ok()) return call.responder->reject(patch.error());
  reply_config(*call.responder, set_config(app, patch.value()));
}

void run_toggle_sound(AppHandle& app, const Invoke& call) {
  reply_config(*call.responder, toggle_sound(app));
}

void run_add_usage(AppHandle& app, const Invoke& call) {
  // delta must be a whole non-negative JSON number that fits in 64 bits; anything else, such as
  // 2.5, -1 or "3", rejects the call before the counter is touched.
  auto delta = read_u64_arg(call.args, call.command, "delta");
  if (!delta.ok()) return call.responder->reject(delta.error());
  auto count = add_usage(app, delta.value());
  if (!count.ok()) return call.responder->reject(count.error());
  // Resolves with the new total after the saturating add, not with the delta.
  call.responder->resolve(count.value());
}

// Dereferences the state's shared state machine, so the application state must hold one before any
// command that uses this runs.
StateMachine& state_machine(AppHandle& app) {
  return *app.state<AppState>().state_machine;
}

void run_nudge_window(AppHandle& app, const Invoke& call) {
  nudge_window(app);
  call.responder->resolve(nullptr);
}

void run_reset_position(AppHandle& app, const Invoke& call) {
  reset_position(app);
  call.responder->resolve(nullptr);
}

void run_open_url(AppHandle&, const Invoke& call) {
  auto url = read_text_arg(call.args, call.command, "url");
  if (!url.ok()) return call.responder->reject(url.error());
  reply_status(*call.responder, open_url(url.value()));
}

void run_quit_app(AppHandle& app, const Invoke& call) {
  // Answered first: the program may end inside quit_app.
  call.responder->resolve(nullptr);
  quit_app(app);
}

void run_debug_log(AppHandle&, const Invoke& call) {
  auto message = read_text_arg(call.args, call.command, "msg");
  if (!message.ok()) return call.responder->reject(message.error());
  append_debug_log(message.value());
  call.responder->resolve(nullptr);
}

void run_debug_dump(AppHandle& app, const Invoke& call) {
  auto data_url = read_text_arg(call.args, call.command, "dataUrl");
  if (!data_url.ok()) return call.responder->reject(data_url.error());
  // The status file gets the state machine's current status line, read at the moment of the dump.
  auto path = debug_dump(data_url.value(), state_machine(app).status_line());
  if (!path.ok()) return call.responder->reject(path.error());
  call.responder->resolve(path.value());
}

// The responder is handed on unanswered: open_settings_command answers it from the task pool,
// because opening waits for the event loop.
void run_open_settings(AppHandle& app, const Invoke& call) {
  open_settings_command(app, call.responder);
}

void run_app_version(AppHandle&, const Invoke& call) {
  call.responder->resolve(kAppVersion);
}

// The ready flag is set before anything else, so the watchdog armed by SettingsOpener::open
// neither reloads nor destroys this window.
void run_settings_ready(AppHandle& app, const Invoke& call) {
  app.state<AppState>().settings->mark_page_ready();
  call.responder->resolve(nullptr);
  // The page listens by now: what the session limits reaches its input warning.
  if (auto notice = app.session_notice()) {
    (void)app.emit_to(kSettingsWindowLabel, kListenerErrorEvent, listener_error_payload(*notice));
  }
}

// Resolves with the state machine's listener_ok value as a boolean.
void run_mac_permission_status(AppHandle& app, const Invoke& call) {
  call.responder->resolve(state_machine(app).listener_ok());
}

// Resolves null without any other action.
void run_open_mac_accessibility(AppHandle&, const Invoke& call) {
  call.responder->resolve(nullptr);
}

// A command name paired with its run function; the run function is responsible for answering the
// call.
struct Command {
  std::string_view name;
  void (*run)(AppHandle&, const Invoke&);
};

// The count in the array type must be kept equal to the number of entries listed. Names are
// compared exactly and the first match wins, so each name should appear once.
constexpr std::array<Command, 15> kCommands{{
    {"get_config", run_get_config},
    {"set_config", run_set_config},
    {"toggle_sound", run_toggle_sound},
    {"add_usage", run_add_usage},
    {"nudge_window", run_nudge_window},
    {"reset_position", run_reset_position},
    {"open_url", run_open_url},
    {"quit_app", run_quit_app},
    {"debug_log", run_debug_log},
    {"debug_dump", run_debug_dump},
    {"open_settings", run_open_settings},
    {"app_version", run_app_version},
    {"settings_ready", run_settings_ready},
    {"mac_permission_status", run_mac_permission_status},
    {"open_mac_accessibility", run_open_mac_accessibility},
}};

}  // namespace

// Linear search comparing whole names as string views, so letter case counts. For example,
// "get_config" runs run_get_config and returns true, while "Get_Config" returns false and leaves
// the call unanswered.
bool command_dispatcher(AppHandle& app, const Invoke& call) {
  for (const Command& command : kCommands) {
    if (command.name == call.command) {
      command.run(app, call);
      return true;
    }
  }
  return false;
}

}  // namespace nibblet
