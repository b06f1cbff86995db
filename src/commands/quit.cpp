/*
 * Runs the quit handover. request saves the window position, asks the pet page for its batch and
 * starts a timer thread. end_program exits on whichever comes first: the page's confirmation or
 * the timer.
 */
#include "commands/quit.h"

#include <thread>

#include "app/page_events.h"
#include "app/window_labels.h"
#include "commands/app_state.h"
#include "commands/window_placement.h"
#include "config/config_file.h"

namespace nibblet {

void QuitHandover::end_program(framework::AppHandle& app) {
  // The exchange lets only the first caller go on to exit; later callers return at once.
  if (ending_.exchange(true)) return;
  run_between_saves([&] { app.exit(0); });
}

void QuitHandover::request(framework::AppHandle& app) {
  if (waiting_.load()) return end_program(app);

  save_window_position(app);
  if (!app.get_window(kPetWindowLabel)) return end_program(app);
  waiting_ = true;
  if (!app.emit_to(kPetWindowLabel, kQuitEvent, framework::Json::object()).ok()) {
    return end_program(app);
  }
  std::thread([self = shared_from_this(), app = app.clone()] {
    self->sleep_(kUsageHandoverBound);
    self->end_program(*app);
  }).detach();
}

void quit_app(framework::AppHandle& app) {
  app.state<AppState>().quit->request(app);
}

}  // namespace nibblet
