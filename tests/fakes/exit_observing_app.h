// A FakeApp that reads the configuration file at the moment the program asks to end: whatever
// must be saved before the end (the pet window's position) is on disk by then or not at all.
#pragma once

#include <cstdint>
#include <utility>

#include "config/app_config.h"
#include "fakes/fake_app.h"
#include "fakes/file_bytes.h"

namespace nibblet::testing {

class ExitObservingApp : public FakeApp {
 public:
  void exit(int code) override {
    if (auto saved = deserialize_app_config(read_bytes(app_state().config_path))) {
      position_at_exit = {saved.value().pos_x, saved.value().pos_y};
    }
    FakeApp::exit(code);
  }

  // The pet window's position in the file when exit was asked for; (0, 0) until then.
  std::pair<int32_t, int32_t> position_at_exit{0, 0};
};

}  // namespace nibblet::testing
