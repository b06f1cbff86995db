/*
 * Keeps one shared AppState behind state_mutex_. app_state and managed_state take the lock and go
 * through state_locked, which builds a default state on first use. The two setters replace the
 * shared pointer under the same lock.
 */
#include "fakes/fake_app.h"

namespace nibblet::testing {

FakeApp::~FakeApp() {
  wait_for_tasks();
}

std::shared_ptr<AppState> FakeApp::state_locked() {
  // The caller must hold state_mutex_. The default uses the relative path "config.json", an empty
  // AppConfig and whatever clocks are set now.
  if (!state_) state_ = std::make_shared<AppState>("config.json", AppConfig{}, clocks_);
  return state_;
}

AppState& FakeApp::app_state() {
  std::lock_guard lock(state_mutex_);
  return *state_locked();
}

void FakeApp::set_clocks(AppClocks clocks) {
  std::lock_guard lock(state_mutex_);
  clocks_ = std::move(clocks);
  // Only rebuilds a state that already exists, keeping its path and configuration. With no state
  // yet, the next state_locked picks up these clocks instead.
  if (state_) state_ = std::make_shared<AppState>(state_->config_path, state_->config, clocks_);
}

void FakeApp::set_app_state(std::filesystem::path path, AppConfig config) {
  std::lock_guard lock(state_mutex_);
  state_ = std::make_shared<AppState>(std::move(path), std::move(config), clocks_);
}

framework::ManagedState FakeApp::managed_state() {
  std::lock_guard lock(state_mutex_);
  return framework::ManagedState(state_locked());
}

}  // namespace nibblet::testing
