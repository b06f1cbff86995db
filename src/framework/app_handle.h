// The one interface through which the program reaches the web-view framework. The GTK/WebKit
// implementation lives beside this file; tests use a fake. Every operation may be called from any
// thread: requests keep their order, queries wait for their answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "framework/managed_state.h"

namespace nibblet::framework {

using Json = nlohmann::json;

struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Monitor {
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
};

// RGBA pixels, row by row, no padding.
struct Image {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

enum class PageLoadEvent { kStarted, kFinished };

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;

  virtual Status set_size(LogicalSize size) = 0;  // inner size
  virtual Status set_position(LogicalPosition position) = 0;
  virtual Status set_position(PhysicalPosition position) = 0;  // outer top-left corner
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status destroy() = 0;
  virtual Status eval(std::string script) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

using PageLoadHook = std::function<void(Window& window, const std::string& url, PageLoadEvent)>;

// A window that the program creates at run time (the pet window comes from the manifest).
struct WindowConfig {
  std::string label;
  std::string url;  // path of an embedded page, e.g. "settings.html"
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool centered = false;
  bool skip_taskbar = false;
  bool focused = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  std::string additional_browser_args;
  PageLoadHook on_page_load;
};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

enum class MouseButton { kLeft, kRight, kMiddle };
enum class ButtonState { kUp, kDown };

struct TrayEvent {
  enum class Kind { kClick, kDoubleClick, kEnter, kMove, kLeave };
  Kind kind = Kind::kClick;
  MouseButton button = MouseButton::kLeft;
  ButtonState state = ButtonState::kUp;
  std::string id;
};

class AppHandle;
using AppHandlePtr = std::shared_ptr<AppHandle>;

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(AppHandle& app, const std::string& item_id)> on_menu_event;
  std::function<void(AppHandle& app, const TrayEvent& event)> on_tray_event;
  std::optional<Image> icon;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // A clone of this handle (what the program hands to its threads).
  virtual AppHandlePtr clone() = 0;

  virtual WindowPtr get_window(std::string_view label) = 0;
  // Builds a window and waits for it; refuses a label that is in use.
  virtual Result<WindowPtr> create_window(const WindowConfig& config) = 0;
  // Queues an event to every page of the label; dropped where no page listens for it.
  virtual Status emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  // Ends the event loop and the process with this code.
  virtual void exit(int code) = 0;
  // Runs a task on the framework's asynchronous pool.
  virtual void spawn_task(std::function<void()> task) = 0;
  // The installed web-view runtime's version.
  virtual Result<std::string> webview_version() = 0;
  // The web views' hardware acceleration as the framework chose it at start, with why; empty when
  // the handle knows none.
  virtual std::string webview_acceleration() { return {}; }
  virtual std::optional<Image> default_window_icon() = 0;
  virtual Status build_tray(TrayConfig config) = 0;
  // What the user should know about the desktop session the program runs in (on a Wayland
  // session: that it runs on XWayland and which input it sees there); nothing on a plain X11 one.
  virtual std::optional<std::string> session_notice() { return std::nullopt; }

  // The one piece of managed state, registered when the application is built; asked for as any
  // other type than it was registered as, it ends the program with both types named.
  template <class T>
  T& state() {
    const ManagedState held = managed_state();
    if (T* object = held.get_if<T>()) return *object;
    fail_managed_state_type(typeid(T), held);
  }

 protected:
  virtual ManagedState managed_state() = 0;
};

// Answers one page call; usable from any thread, exactly once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(const Json& value) = 0;
  // A JSON text written as it is (the reply form of records that keep their member order).
  virtual void resolve_raw(std::string json_text) = 0;
  virtual void reject(std::string message) = 0;
};

using ResponderPtr = std::shared_ptr<Responder>;

// One call of a program command from a page.
struct Invoke {
  std::string command;
  Json args;  // the page's argument object (anything the page sent)
  ResponderPtr responder;
};

// Answers true when it handled the call (and replied, or will reply from a task).
using CommandHandler = std::function<bool(AppHandle& app, const Invoke& call)>;

}  // namespace nibblet::framework
