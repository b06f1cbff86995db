/*
 * Implements the recording fakes: FakeWindow and FakeAppHandle each guard their own data with one
 * mutex. Every window request is appended to the window's call list before any failure set for it
 * is answered, so failed requests still show up. The handle gives each window it adds the same
 * CallJournal that emit_to writes to, which puts window requests and events in one ordered list. A
 * successful FakeWindow::destroy calls back into the handle to drop the label from windows_. Tasks
 * run inline by default or on threads that wait_for_tasks joins, and emit_to wakes wait_for_events
 * through a condition variable.
 */
#include "fakes/fake_app_handle.h"

#include <algorithm>
#include <cmath>

namespace nibblet::testing {

// ---- CallJournal ----

void CallJournal::record(std::string entry) {
  std::lock_guard lock(mutex_);
  // The witness runs with the journal's mutex held, and with the window's mutex held too when a
  // window records. It must therefore not call record or entries on this journal, or it deadlocks.
  if (witness_) entry += " [" + witness_() + "]";
  entries_.push_back(std::move(entry));
}

std::vector<std::string> CallJournal::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void CallJournal::set_witness(std::function<std::string()> witness) {
  std::lock_guard lock(mutex_);
  witness_ = std::move(witness);
}

// ---- FakeWindow ----

void FakeWindow::set_outer_position(framework::PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  position_ = position;
}

void FakeWindow::set_outer_size(framework::PhysicalSize size) {
  std::lock_guard lock(mutex_);
  outer_size_ = size;
}

void FakeWindow::set_scale(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}

void FakeWindow::set_monitor(std::optional<framework::Monitor> monitor) {
  std::lock_guard lock(mutex_);
  monitor_ = std::move(monitor);
}

void FakeWindow::fail(const std::string& op, std::string message) {
  std::lock_guard lock(mutex_);
  // An empty message erases the entry, so the operation answers success again. A non-empty one
  // replaces any earlier message for the same operation.
  if (message.empty()) {
    failures_.erase(op);
  } else {
    failures_[op] = std::move(message);
  }
}

std::vector<WindowCall> FakeWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<WindowCall> FakeWindow::calls_named(const std::string& op) const {
  std::lock_guard lock(mutex_);
  std::vector<WindowCall> named;
  // Matches keep the order in which the calls were recorded.
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(named),
               [&](const WindowCall& call) { return call.op == op; });
  return named;
}

void FakeWindow::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::optional<framework::LogicalSize> FakeWindow::inner_size() const {
  std::lock_guard lock(mutex_);
  return inner_size_;
}

framework::PhysicalPosition FakeWindow::current_outer_position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

bool FakeWindow::ignores_cursor() const {
  std::lock_guard lock(mutex_);
  return ignore_cursor_;
}

bool FakeWindow::destroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}

std::vector<std::string> FakeWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

// Takes no lock of its own: every caller holds mutex_. The journal entry is written first and the
// call is stored even when it then fails, so calls() lists failed requests too.
Status FakeWindow::record(const std::string& op, Json args) {
  if (journal) journal->record(label_ + " " + op);
  calls_.push_back({op, std::move(args)});
  if (auto failure = failures_.find(op); failure != failures_.end()) {
    return Error{failure->second};
  }
  return {};
}

Status FakeWindow::set_size(framework::LogicalSize size) {
  std::lock_guard lock(mutex_);
  Status status = record("set_size", {{"width", size.width}, {"height", size.height}});
  if (status) {
    inner_size_ = size;
    // The outer size follows from the new inner size and the current scale, rounded half away from
    // zero. For example, a width of 150 at scale 1.25 gives lround(187.5) = 188.
    outer_size_ = {static_cast<uint32_t>(std::lround(size.width * scale_)),
                   static_cast<uint32_t>(std::lround(size.height * scale_))};
  }
  return status;
}

Status FakeWindow::set_position(framework::LogicalPosition position) {
  std::lock_guard lock(mutex_);
  Status status = record("set_position_logical", {{"x", position.x}, {"y", position.y}});
  if (status) {
    // Stored as physical pixels at the current scale, with the same rounding. For example, x = -3
    // at scale 1.5 gives lround(-4.5) = -5.
    position_ = {static_cast<int32_t>(std::lround(position.x * scale_)),
                 static_cast<int32_t>(std::lround(position.y * scale_))};
  }
  return status;
}

Status FakeWindow::set_position(framework::PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  Status status = record("set_position_physical", {{"x", position.x}, {"y", position.y}});
  // A physical position is stored as given; a failure set for the operation leaves the old
  // position.
  if (status) position_ = position;
  return status;
}

Result<framework::PhysicalPosition> FakeWindow::outer_position() {
  std::lock_guard lock(mutex_);
  Status status = record("outer_position", nullptr);
  // A failure set for the query returns its error, and the stored position stays as it was.
  if (!status) return Error{status.error()};
  return position_;
}

Result<framework::PhysicalSize> FakeWindow::outer_size() {
  std::lock_guard lock(mutex_);
  Status status = record("outer_size", nullptr);
  if (!status) return Error{status.error()};
  return outer_size_;
}

Result<double> FakeWindow::scale_factor() {
  std::lock_guard lock(mutex_);
  Status status = record("scale_factor", nullptr);
  if (!status) return Error{status.error()};
  return scale_;
}

Result<std::optional<framework::Monitor>> FakeWindow::current_monitor() {
  std::lock_guard lock(mutex_);
  Status status = record("current_monitor", nullptr);
  if (!status) return Error{status.error()};
  return monitor_;
}

Status FakeWindow::set_ignore_cursor_events(bool ignore) {
  std::lock_guard lock(mutex_);
  // The recorded arguments are the bare boolean; a failure leaves ignores_cursor() unchanged.
  Status status = record("set_ignore_cursor_events", ignore);
  if (status) ignore_cursor_ = ignore;
  return status;
}

Status FakeWindow::show() {
  std::lock_guard lock(mutex_);
  // show, unminimize and set_focus only record the request; no state of the window changes.
  return record("show", nullptr);
}

Status FakeWindow::unminimize() {
  std::lock_guard lock(mutex_);
  return record("unminimize", nullptr);
}

Status FakeWindow::set_focus() {
  std::lock_guard lock(mutex_);
  return record("set_focus", nullptr);
}

Status FakeWindow::destroy() {
  std::function<void(const std::string&)> notify;
  {
    std::lock_guard lock(mutex_);
    Status status = record("destroy", nullptr);
    // A failing destroy leaves the window registered with the handle and not marked destroyed.
    if (!status) return status;
    destroyed_ = true;
    // The callback is copied under the lock and called after releasing it, because the handle's
    // callback takes the handle's mutex. destroyed_ is already true by the time it runs.
    notify = on_destroyed;
  }
  if (notify) notify(label_);
  return {};
}

Status FakeWindow::eval(std::string script) {
  std::lock_guard lock(mutex_);
  Status status = record("eval", script);
  // The script is kept only on success, while the call list holds it either way.
  if (status) scripts_.push_back(std::move(script));
  return status;
}

// ---- FakeAppHandle ----

FakeAppHandle::FakeAppHandle() = default;

FakeAppHandle::~FakeAppHandle() {
  // Tasks are joined first so none is still using the windows or the state.
  wait_for_tasks();
  std::lock_guard lock(mutex_);
  // Windows can outlive the handle when tests hold their shared pointers, and each callback
  // captures this. Clearing the callbacks stops a later destroy from reaching a handle that is
  // gone.
  for (auto& [label, window] : windows_) window->on_destroyed = nullptr;
}

void FakeAppHandle::manage(framework::ManagedState state) {
  std::lock_guard lock(mutex_);
  managed_ = std::move(state);
}

framework::ManagedState FakeAppHandle::managed_state() {
  std::lock_guard lock(mutex_);
  return managed_;
}

std::shared_ptr<FakeWindow> FakeAppHandle::add_window(const std::string& label) {
  auto window = std::make_shared<FakeWindow>(label);
  window->journal = journal_;
  // The callback erases by label, so the window disappears from get_window and window() once
  // destroy succeeds.
  window->on_destroyed = [this](const std::string& gone) {
    std::lock_guard lock(mutex_);
    windows_.erase(gone);
  };
  std::lock_guard lock(mutex_);
  // Adding an existing label replaces the map's entry for it.
  windows_[label] = window;
  return window;
}

std::shared_ptr<FakeWindow> FakeAppHandle::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  // Returns nullptr for a label never added or already destroyed.
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<framework::WindowConfig> FakeAppHandle::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_;
}

void FakeAppHandle::fail_create_window(std::string message) {
  std::lock_guard lock(mutex_);
  create_failure_ = std::move(message);
}

std::vector<EmittedEvent> FakeAppHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<EmittedEvent> FakeAppHandle::events_named(const std::string& event) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> named;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(named),
               [&](const EmittedEvent& emitted) { return emitted.event == event; });
  return named;
}

void FakeAppHandle::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

bool FakeAppHandle::wait_for_events(const std::string& event, size_t count,
                                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is checked at once and again after each notify, counting every matching event
  // since the last clear_events. A count of 0, or enough events already there, returns true
  // without waiting.
  return events_changed_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(
               events_.begin(), events_.end(),
               [&](const EmittedEvent& emitted) { return emitted.event == event; })) >= count;
  });
}

void FakeAppHandle::fail_emit(std::string message) {
  std::lock_guard lock(mutex_);
  emit_failure_ = std::move(message);
}

std::vector<int> FakeAppHandle::exit_codes() const {
  std::lock_guard lock(mutex_);
  return exit_codes_;
}

void FakeAppHandle::set_task_mode(TaskMode mode) {
  std::lock_guard lock(mutex_);
  task_mode_ = mode;
}

void FakeAppHandle::wait_for_tasks() {
  // Tasks may spawn tasks: keep joining until none are left.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      // Swapping under the lock lets the joins run without it. Tasks started meanwhile go into the
      // now empty task_threads_ and are picked up on the next pass.
      threads.swap(task_threads_);
    }
    if (threads.empty()) return;
    for (auto& thread : threads) thread.join();
  }
}

size_t FakeAppHandle::task_count() const {
  std::lock_guard lock(mutex_);
  // Counts every spawn_task call, whether it ran inline or on a thread.
  return task_count_;
}

void FakeAppHandle::set_webview_version(Result<std::string> version) {
  std::lock_guard lock(mutex_);
  webview_version_ = std::move(version);
}

void FakeAppHandle::set_session_notice(std::optional<std::string> notice) {
  std::lock_guard lock(mutex_);
  session_notice_ = std::move(notice);
}

void FakeAppHandle::set_webview_acceleration(std::string text) {
  std::lock_guard lock(mutex_);
  webview_acceleration_ = std::move(text);
}

void FakeAppHandle::set_default_icon(std::optional<framework::Image> icon) {
  std::lock_guard lock(mutex_);
  default_icon_ = std::move(icon);
}

void FakeAppHandle::fail_build_tray(std::string message) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(message);
}

std::vector<framework::TrayConfig> FakeAppHandle::trays() const {
  std::lock_guard lock(mutex_);
  return trays_;
}

framework::AppHandlePtr FakeAppHandle::clone() {
  // weak_from_this is empty unless a shared_ptr owns this handle; when one does, the clone shares
  // ownership.
  if (auto owned = weak_from_this().lock()) return owned;
  // Not owned by a shared_ptr (a test's local): hand out a non-owning pointer.
  return framework::AppHandlePtr(this, [](framework::AppHandle*) {});
}

framework::WindowPtr FakeAppHandle::get_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return nullptr;
  return found->second;
}

Result<framework::WindowPtr> FakeAppHandle::create_window(const framework::WindowConfig& config) {
  {
    std::lock_guard lock(mutex_);
    // Every request is recorded, including those that then fail. A failure set by
    // fail_create_window is answered before the duplicate-label check.
    created_.push_back(config);
    if (!create_failure_.empty()) return Error{create_failure_};
    if (windows_.contains(config.label)) {
      return Error{"a window with the label `" + config.label + "` already exists"};
    }
  }
  // The lock is released first because add_window takes mutex_ itself, and std::mutex cannot be
  // locked twice by one thread.
  framework::WindowPtr window = add_window(config.label);
  return window;
}

Status FakeAppHandle::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  // The journal entry is written before the event is stored, and even when the emit then fails.
  journal_->record("emit " + std::string(label) + " " + std::string(event));
  {
    std::lock_guard lock(mutex_);
    // The event is stored even when a failure is set, and waiters are woken on both paths.
    events_.push_back({std::string(label), std::string(event), payload});
    if (!emit_failure_.empty()) {
      events_changed_.notify_all();
      return Error{emit_failure_};
    }
  }
  events_changed_.notify_all();
  return {};
}

void FakeAppHandle::exit(int code) {
  std::lock_guard lock(mutex_);
  // Only records the code; nothing stops and later calls still work.
  exit_codes_.push_back(code);
}

void FakeAppHandle::spawn_task(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  ++task_count_;
  if (task_mode_ == TaskMode::kInline) {
    // The lock is released before the task runs, so the task can call back into the handle,
    // including spawn_task.
    lock.unlock();
    task();
    return;
  }
  // The thread starts at once; it is joined only by wait_for_tasks, which the destructor also
  // calls.
  task_threads_.emplace_back(std::move(task));
}

Result<std::string> FakeAppHandle::webview_version() {
  std::lock_guard lock(mutex_);
  return webview_version_;
}

std::optional<std::string> FakeAppHandle::session_notice() {
  std::lock_guard lock(mutex_);
  return session_notice_;
}

std::string FakeAppHandle::webview_acceleration() {
  std::lock_guard lock(mutex_);
  return webview_acceleration_;
}

std::optional<framework::Image> FakeAppHandle::default_window_icon() {
  std::lock_guard lock(mutex_);
  return default_icon_;
}

Status FakeAppHandle::build_tray(framework::TrayConfig config) {
  std::lock_guard lock(mutex_);
  // The configuration is recorded before the failure check, so trays() also lists builds that
  // failed.
  trays_.push_back(config);
  if (!tray_failure_.empty()) return Error{tray_failure_};
  return {};
}

}  // namespace nibblet::testing
