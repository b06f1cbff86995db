#include "commands/quit.h"

#include <atomic>
#include <thread>

#include "app/window_labels.h"
#include "commands/window_placement.h"
#include "config/config_file.h"

namespace nibblet {
namespace {

std::atomic<bool> handover_waiting{false};
std::atomic<bool> ending{false};
std::atomic<unsigned> generation{0};  // lets tests forget the bound of an earlier quit

void end_program(framework::AppHandle& app) {
  if (ending.exchange(true)) return;
  run_between_saves([&] { app.exit(0); });
}

}  // namespace

void quit_app(framework::AppHandle& app, const Sleeper& sleep) {
  if (handover_waiting.load()) return end_program(app);

  save_window_position(app);
  if (!app.get_window(kPetWindowLabel)) return end_program(app);
  handover_waiting = true;
  if (!app.emit_to(kPetWindowLabel, "pet://quit", framework::Json::object()).ok()) {
    return end_program(app);
  }
  std::thread([app = app.clone(), sleep, started = generation.load()] {
    sleep(kUsageHandoverBound);
    if (generation.load() == started) end_program(*app);
  }).detach();
}

void reset_quit_for_testing() {
  ++generation;
  handover_waiting = false;
  ending = false;
}

}  // namespace nibblet
