// The running application behind every AppHandle: GTK and the shared web context, the windows by
// label, the bridge calls from pages, events, the tray and the task pool.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.h"
#include "framework/context.h"
#include "framework/frame_path.h"
#include "framework/gl_renderer.h"
#include "framework/runtime_hooks.h"
#include "framework/task_pool.h"
#include "framework/web_process_supervisor.h"

namespace nibblet::framework {

class WebWindow;
class TrayIcon;

inline constexpr const char* kPageScheme = "nibblet";
inline constexpr const char* kPageOrigin = "nibblet://app";
inline constexpr const char* kPageBase = "nibblet://app/";

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  Runtime(Context context, RuntimeHooks hooks);
  ~Runtime();

  // GTK and the web context, on the thread that will run the loop.
  Status initialise();
  [[noreturn]] void run();

  AppHandlePtr handle();

  // What AppHandle offers (any thread).
  WindowPtr get_window(std::string_view label);
  Result<WindowPtr> create_window(const WindowConfig& config);
  Status emit_to(std::string_view label, std::string_view event, const Json& payload);
  [[noreturn]] void exit(int code);
  void spawn_task(std::function<void()> task);
  Result<std::string> webview_version();
  // The web views' hardware acceleration as chosen at start, with why: "never (...)" or "always
  // (...)".
  std::string webview_acceleration() const;
  bool accelerated() const { return acceleration_.accelerated; }
  // How see-through windows show their pages' frames, as chosen at start.
  const FramePathChoice& frame_path() const { return frame_path_; }
  std::optional<Image> default_window_icon() const { return context_.default_window_icon; }
  std::optional<std::string> session_notice() const { return session_notice_; }
  Status build_tray(TrayConfig config);
  const ManagedState& managed_state() const { return hooks_.managed_state; }

  // Main thread only: what the windows call back.
  const Context& context() const { return context_; }
  const std::string& bridge_token() const { return token_; }
  WebKitWebContext* web_context() const { return web_context_; }
  void on_window_destroyed(WebWindow& window);
  // A line for the program's log (what the framework decided about the display).
  void log(std::string_view line) const;
  void on_page_call(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  // The shared web process's starts, hangs and ends (web_process_supervisor.h).
  WebProcessSupervisor& web_processes() { return web_processes_; }
  // The windows as they are now, to call without holding their lock.
  std::vector<std::shared_ptr<WebWindow>> windows_now() const;

 private:
  Result<std::shared_ptr<WebWindow>> create_window_now(const WindowConfig& config);
  void start();
  void run_operation(WebWindow& window, const std::string& name, const Json& args,
                     Responder& responder);
  void deliver_event(const std::string& label, const std::string& event,
                     const std::string& payload_json);

  Context context_;
  RuntimeHooks hooks_;
  std::string token_;
  WebKitWebContext* web_context_ = nullptr;
  AccelerationChoice acceleration_;            // set before any window, read-only afterwards
  FramePathChoice frame_path_;                 // the same
  WebProcessSupervisor web_processes_{*this};  // main thread only
  std::optional<std::string> session_notice_;  // set before GTK starts, read-only afterwards
  TaskPool task_pool_;

  mutable std::mutex windows_lock_;
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;

  std::vector<std::unique_ptr<TrayIcon>> trays_;  // main thread only
};

// Turns a window's page ("settings.html", "/index.html" or a full address of the program's own
// pages) into the address to load; addresses of any other origin are refused.
Result<std::string> page_address(std::string_view url);

// True for addresses of the program's own pages.
bool is_program_address(std::string_view uri);

}  // namespace nibblet::framework
