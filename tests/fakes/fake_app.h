// The fake application handle with the program's application state as its managed state, for the
// tests of the commands and of the floors that reach the state.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "commands/app_state.h"
#include "fakes/fake_app_handle.h"

namespace nibblet::testing {

class FakeApp : public FakeAppHandle {
 public:
  // Joins the task threads before the state goes: a task may still reach it.
  ~FakeApp() override;

  // Managed state: built on demand (defaults and "config.json") or set explicitly, each time with
  // the clocks last set (the real ones until then).
  AppState& app_state();
  void set_app_state(std::filesystem::path path, AppConfig config);
  // Builds the state again, with its path and configuration, around these clocks.
  void set_clocks(AppClocks clocks);

 protected:
  framework::ManagedState managed_state() override;

 private:
  std::shared_ptr<AppState> state_locked();

  std::mutex state_mutex_;
  AppClocks clocks_;
  std::shared_ptr<AppState> state_;
};

}  // namespace nibblet::testing
