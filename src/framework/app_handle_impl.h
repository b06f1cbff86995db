// The AppHandle that the program holds: a thin, copyable front of the Runtime.
#pragma once

#include <memory>

#include "framework/app_handle.h"
#include "framework/runtime.h"

namespace nibblet::framework {

// Every override forwards straight to the shared Runtime, so any number of these handles act on
// the same windows, tray and managed state; the handle keeps nothing of its own beside that
// pointer.
class AppHandleImpl final : public AppHandle {
 public:
  explicit AppHandleImpl(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

  // A clone is a new handle on the same Runtime, not a copy of it, and it keeps that Runtime alive
  // for as long as the clone lives.
  AppHandlePtr clone() override { return std::make_shared<AppHandleImpl>(runtime_); }
  WindowPtr get_window(std::string_view label) override { return runtime_->get_window(label); }
  Result<WindowPtr> create_window(const WindowConfig& config) override {
    return runtime_->create_window(config);
  }
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    return runtime_->emit_to(label, event, payload);
  }
  void exit(int code) override { runtime_->exit(code); }
  void spawn_task(std::function<void()> task) override { runtime_->spawn_task(std::move(task)); }
  Result<std::string> webview_version() override { return runtime_->webview_version(); }
  std::string webview_acceleration() override { return runtime_->webview_acceleration(); }
  std::optional<Image> default_window_icon() override { return runtime_->default_window_icon(); }
  Status build_tray(TrayConfig config) override { return runtime_->build_tray(std::move(config)); }
  std::optional<std::string> session_notice() override { return runtime_->session_notice(); }

 protected:
  // Reached only through the base class's state<T>() template, which checks the stored type before
  // handing out a reference.
  ManagedState managed_state() override { return runtime_->managed_state(); }

 private:
  std::shared_ptr<Runtime> runtime_;
};

}  // namespace nibblet::framework
