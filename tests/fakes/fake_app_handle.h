// A stand-in for the framework's application handle and its windows. It records every event,
// window request, exit and tray build, so tests can check what the program asked for. It needs
// nothing but the framework's interface; FakeApp (fake_app.h) adds the application state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app_handle.h"

namespace nibblet::testing {

using framework::Json;

// One request made of a window: the operation's name and its arguments as JSON.
struct WindowCall {
  std::string op;
  Json args;
};

// The requests made of every window of one app and the events it sent, in one list in the order
// they were made ("main set_size", "emit settings pet://config"), so a test can check the order of
// steps that go to different places. A witness set by the test adds what it sees at each entry's
// moment: "main set_size [saved]".
class CallJournal {
 public:
  void record(std::string entry);
  std::vector<std::string> entries() const;
  void set_witness(std::function<std::string()> witness);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::function<std::string()> witness_;
};

class FakeWindow : public framework::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  // Test set-up.
  void set_outer_position(framework::PhysicalPosition position);
  void set_outer_size(framework::PhysicalSize size);
  void set_scale(double scale);
  void set_monitor(std::optional<framework::Monitor> monitor);
  // Makes the named operation ("set_size", "outer_position", "scale_factor", ...) fail with the
  // message; an empty message makes it succeed again.
  void fail(const std::string& op, std::string message);

  // What the program asked for.
  std::vector<WindowCall> calls() const;
  std::vector<WindowCall> calls_named(const std::string& op) const;
  void clear_calls();
  std::optional<framework::LogicalSize> inner_size() const;
  framework::PhysicalPosition current_outer_position() const;
  bool ignores_cursor() const;
  bool destroyed() const;
  std::vector<std::string> scripts() const;

  // framework::Window
  std::string label() const override { return label_; }
  Status set_size(framework::LogicalSize size) override;
  Status set_position(framework::LogicalPosition position) override;
  Status set_position(framework::PhysicalPosition position) override;
  Result<framework::PhysicalPosition> outer_position() override;
  Result<framework::PhysicalSize> outer_size() override;
  Result<double> scale_factor() override;
  Result<std::optional<framework::Monitor>> current_monitor() override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status destroy() override;
  Status eval(std::string script) override;

  // Called (without the window's lock) when destroy succeeds; FakeAppHandle uses it to forget the
  // label.
  std::function<void(const std::string& label)> on_destroyed;
  // Where FakeAppHandle's windows note each request as well.
  std::shared_ptr<CallJournal> journal;

 private:
  // Records the call and answers the failure set for it, if any.
  Status record(const std::string& op, Json args);

  const std::string label_;
  mutable std::mutex mutex_;
  std::vector<WindowCall> calls_;
  std::map<std::string, std::string> failures_;
  framework::PhysicalPosition position_{0, 0};
  framework::PhysicalSize outer_size_{221, 221};
  std::optional<framework::LogicalSize> inner_size_;
  double scale_ = 1.0;
  std::optional<framework::Monitor> monitor_;
  bool ignore_cursor_ = false;
  bool destroyed_ = false;
  std::vector<std::string> scripts_;
};

struct EmittedEvent {
  std::string label;
  std::string event;
  Json payload;
};

class FakeAppHandle : public framework::AppHandle,
                      public std::enable_shared_from_this<FakeAppHandle> {
 public:
  enum class TaskMode { kInline, kThread };

  FakeAppHandle();
  ~FakeAppHandle() override;  // joins the task threads

  // What state<T>() hands out (nothing until set).
  void manage(framework::ManagedState state);

  std::shared_ptr<FakeWindow> add_window(const std::string& label);
  std::shared_ptr<FakeWindow> window(const std::string& label);
  std::vector<framework::WindowConfig> created_windows() const;
  void fail_create_window(std::string message);

  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(const std::string& event) const;
  void clear_events();
  // Waits until at least `count` events named `event` were emitted; false on time-out.
  bool wait_for_events(const std::string& event, size_t count, std::chrono::milliseconds timeout);
  void fail_emit(std::string message);

  std::vector<int> exit_codes() const;

  // The requests of this app's windows and its events, in the order they were made.
  CallJournal& journal() { return *journal_; }

  void set_task_mode(TaskMode mode);
  void wait_for_tasks();  // joins the task threads started so far
  size_t task_count() const;

  void set_webview_version(Result<std::string> version);
  void set_session_notice(std::optional<std::string> notice);
  void set_webview_acceleration(std::string text);
  void set_default_icon(std::optional<framework::Image> icon);
  void fail_build_tray(std::string message);
  std::vector<framework::TrayConfig> trays() const;

  // framework::AppHandle
  framework::AppHandlePtr clone() override;
  framework::WindowPtr get_window(std::string_view label) override;
  Result<framework::WindowPtr> create_window(const framework::WindowConfig& config) override;
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void exit(int code) override;
  void spawn_task(std::function<void()> task) override;
  Result<std::string> webview_version() override;
  std::optional<std::string> session_notice() override;
  std::string webview_acceleration() override;
  std::optional<framework::Image> default_window_icon() override;
  Status build_tray(framework::TrayConfig config) override;

 protected:
  framework::ManagedState managed_state() override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable events_changed_;
  framework::ManagedState managed_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::vector<framework::WindowConfig> created_;
  std::string create_failure_;
  std::vector<EmittedEvent> events_;
  std::string emit_failure_;
  std::vector<int> exit_codes_;
  TaskMode task_mode_ = TaskMode::kInline;
  std::vector<std::thread> task_threads_;
  size_t task_count_ = 0;
  Result<std::string> webview_version_{std::string("2.50.0")};
  std::optional<std::string> session_notice_;
  std::string webview_acceleration_;
  std::optional<framework::Image> default_icon_;
  std::string tray_failure_;
  std::vector<framework::TrayConfig> trays_;
  const std::shared_ptr<CallJournal> journal_ = std::make_shared<CallJournal>();
};

}  // namespace nibblet::testing
