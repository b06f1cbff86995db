/*
 * Holds the running application's state and drives it: initialise() prepares the main thread, the
 * locale, the display, GTK and one shared ephemeral WebKit context, then run() queues start() and
 * enters the GTK loop. start() creates the configured windows and then runs the setup hook.
 * Windows live in a label-keyed map guarded by windows_lock_; any thread may read it, while
 * windows are added and removed on the main thread. Page calls arrive in on_page_call, which
 * checks the page and the bridge token and routes each call to a built-in operation or to the
 * program's command handler, answering through a ScriptReplyResponder. Inside the class, exit(...)
 * names Runtime::exit, which ends the web processes before the process itself.
 */
#include "framework/runtime.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "framework/app_handle_impl.h"
#include "framework/asset_server.h"
#include "framework/bridge_message.h"
#include "framework/bridge_script.h"
#include "framework/child_processes.h"
#include "framework/display_backend.h"
#include "framework/gl_renderer.h"
#include "framework/main_thread.h"
#include "framework/own_resource_errors.h"
#include "framework/script_reply_responder.h"
#include "framework/text_locale.h"
#include "framework/tray_icon.h"
#include "framework/web_process_exit.h"
#include "framework/web_window.h"

namespace nibblet::framework {

bool is_program_address(std::string_view uri) {
  return uri.starts_with(kPageBase);
}

Result<std::string> page_address(std::string_view url) {
  if (is_program_address(url)) return std::string(url);
  const size_t colon = url.find(':');
  const size_t slash = url.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    return Error{"only the application's own pages can be shown, not `" + std::string(url) + "`"};
  }
  while (url.starts_with('/')) url.remove_prefix(1);
  if (url.empty()) return Error{"a window needs a page"};
  return std::string(kPageBase) + std::string(url);
}

Runtime::Runtime(Context context, RuntimeHooks hooks)
    : context_(std::move(context)), hooks_(std::move(hooks)), token_(make_bridge_token()) {}

Runtime::~Runtime() = default;

AppHandlePtr Runtime::handle() {
  return std::make_shared<AppHandleImpl>(shared_from_this());
}

// The order matters: the main thread is bound before anything posts to it, and the locale and the
// X11 preference are set before gtk_init_check, which reads them.
Status Runtime::initialise() {
  main_thread::bind_current();
  end_web_processes_with_program();
  use_utf8_text_locale();
  session_notice_ = prefer_x11_display();
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  // Another X client may destroy a window of ours at any time; that closes the window, it does
  // not end the program.
  tolerate_own_resource_errors([self = weak_from_this()](std::string_view line) {
    if (auto runtime = self.lock()) runtime->log(line);
  });
  // The GL probe runs once GTK has a display; its choice is fixed for the whole run and read by
  // webview_acceleration() and accelerated().
  acceleration_ = choose_acceleration(probe_gl_renderer());

  // The web process paints on the CPU: through WebKit's compositor (see-through windows) that
  // measured cheaper than GL painting under software rendering, in CPU and in memory. A value
  // the user set stays.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);

  // One context for every window: one web process, no data written to disk, a small cache.
  web_context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(web_context_);
  // The environment variable, when set, takes part in the choice; the extension data below is
  // given only for the native frame path.
  frame_path_ = choose_frame_path(std::getenv("NIBBLET_FRAME_PATH"), find_frames_extension_dir());
  if (frame_path_.path == FramePath::kNative) {
    // The web process's side of the frames the windows paint; it serves the program's pages only.
    // Its folder is given (or not) before each web process starts (WebProcessSupervisor).
    webkit_web_context_set_web_extensions_initialization_user_data(web_context_,
                                                                   g_variant_new_string(kPageBase));
  }
  // The context is supervised before any window exists.
  web_processes_.supervise(web_context_);

  if (context_.default_window_icon) {
    // A default icon that fails pixbuf_from_image is skipped without an error; a converted one is
    // owned here and released by g_autoptr after GTK has been given it.
    if (auto icon = pixbuf_from_image(*context_.default_window_icon)) {
      g_autoptr(GdkPixbuf) pixbuf = icon.value();
      gtk_window_set_default_icon(pixbuf);
    }
  }
  return Status::success();
}

void Runtime::run() {
  // Queued rather than called, so start() runs only once gtk_main is dispatching; the exit(0)
  // below is Runtime::exit and is reached only if the loop returns.
  main_thread::post([self = shared_from_this()] { self->start(); });
  gtk_main();
  exit(0);
}

// A window that cannot be made ends the program with status 101 before the setup hook runs, so the
// hook only ever runs once every window marked create exists.
void Runtime::start() {
  for (const WindowDefinition& definition : context_.windows) {
    if (!definition.create) continue;
    auto window = create_window_now(definition.config);
    if (!window) {
      std::fprintf(stderr, "error while creating window `%s`: %s\n",
                   definition.config.label.c_str(), window.error().c_str());
      exit(101);
    }
  }
  if (!hooks_.setup) return;
  auto app = handle();
  // Starts as an error and is then overwritten, either by the hook's result or by the text of a
  // std::exception the hook throws.
  Status status = Error{"the setup hook failed"};
  try {
    status = hooks_.setup(*app);
  } catch (const std::exception& error) {
    status = Error{error.what()};
  }
  if (!status) {
    std::fprintf(stderr, "error while running setup hook: %s\n", status.error().c_str());
    exit(101);
  }
}

void Runtime::log(std::string_view line) const {
  if (hooks_.log) hooks_.log(line);
}

// Returns null for an unknown label; the shared pointer keeps the window object alive after the
// lock is released.
WindowPtr Runtime::get_window(std::string_view label) {
  std::lock_guard lock(windows_lock_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return nullptr;
  return found->second;
}

Result<WindowPtr> Runtime::create_window(const WindowConfig& config) {
  // Runs on the main thread and waits for the result, which is why config can be captured by
  // reference.
  auto created = main_thread::call([&] { return create_window_now(config); });
  if (!created) return Error{created.error()};
  return WindowPtr(created.value());
}

// Runs only on the main thread (from start() and create_window()), so the duplicate-label check
// and the later emplace cannot interleave with another creation, even though they hold the lock
// separately.
Result<std::shared_ptr<WebWindow>> Runtime::create_window_now(const WindowConfig& config) {
  if (config.label.empty()) return Error{"a window needs a label"};
  auto address = page_address(config.url);
  if (!address) return Error{address.error()};
  if (!(config.inner_size.width > 0) || !(config.inner_size.height > 0)) {
    return Error{"the window size must be positive"};
  }
  // The first live window's view is passed to WebWindow::create as the related view; when no
  // window is alive, null is passed.
  WebKitWebView* related = nullptr;
  {
    std::lock_guard lock(windows_lock_);
    if (windows_.count(config.label)) {
      return Error{"a window labelled `" + config.label + "` already exists"};
    }
    for (const auto& [label, window] : windows_) {
      if (window->alive()) {
        related = window->web_view();
        break;
      }
    }
  }
  auto window = WebWindow::create(*this, config, related);
  {
    std::lock_guard lock(windows_lock_);
    windows_.emplace(config.label, window);
  }
  // Loading starts only after the window is in the map, so get_window() and event delivery can
  // already find it.
  window->load(address.value());
  return window;
}

std::vector<std::shared_ptr<WebWindow>> Runtime::windows_now() const {
  std::vector<std::shared_ptr<WebWindow>> windows;
  std::lock_guard lock(windows_lock_);
  for (const auto& [label, window] : windows_) windows.push_back(window);
  return windows;
}

// Only an entry holding this very object is erased, so a newer window that reuses the label stays.
// The program ends once the map is empty, after the lock has been released.
void Runtime::on_window_destroyed(WebWindow& window) {
  bool none_left = false;
  {
    std::lock_guard lock(windows_lock_);
    const auto found = windows_.find(window.label());
    if (found != windows_.end() && found->second.get() == &window) windows_.erase(found);
    none_left = windows_.empty();
  }
  // Closing the last window ends the application.
  if (none_left) exit(0);
}

// The name is checked and the payload turned into text on the caller's thread; delivery happens on
// the main thread, at once if the caller is already there.
Status Runtime::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (!is_valid_event_name(event)) {
    return Error{"invalid event name `" + std::string(event) +
                 "`: use 1 to 256 letters, digits and - / : _"};
  }
  main_thread::run_or_post(
      [self = shared_from_this(), label = std::string(label), event = std::string(event),
       payload = to_json_text(payload)] { self->deliver_event(label, event, payload); });
  return Status::success();
}

// The label is looked up at delivery time, so an event for a window closed in the meantime is
// dropped.
void Runtime::deliver_event(const std::string& label, const std::string& event,
                            const std::string& payload_json) {
  std::shared_ptr<WebWindow> window;
  {
    std::lock_guard lock(windows_lock_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    window = found->second;
  }
  window->deliver_event(event, payload_json);  // dropped where nobody listens
}

// _exit skips atexit handlers, static destructors and stdio buffers, hence the fflush of every
// stream first.
void Runtime::exit(int code) {
  // A web process that hangs would not notice the program's end.
  kill_web_processes();
  std::fflush(nullptr);
  _exit(code);
}

void Runtime::spawn_task(std::function<void()> task) {
  task_pool_.spawn(std::move(task));
}

Result<std::string> Runtime::webview_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// For example, a false choice with the reason "r" gives "never (r)".
std::string Runtime::webview_acceleration() const {
  return std::string(acceleration_.accelerated ? "always" : "never") + " (" + acceleration_.reason +
         ")";
}

// Runs on the main thread, the only thread that touches trays_; a tray whose id is already in use
// is refused.
Status Runtime::build_tray(TrayConfig config) {
  return main_thread::call([&]() -> Status {
    for (const auto& tray : trays_) {
      if (tray->id() == config.id) return Error{"a tray icon `" + config.id + "` already exists"};
    }
    auto tray = TrayIcon::build(std::move(config), handle());
    if (!tray) return Error{tray.error()};
    trays_.push_back(std::move(tray.value()));
    return Status::success();
  });
}

// The responder is made first so that every refusal below answers the page's promise; a handler
// that drops it unanswered gets a rejection from its destructor.
void Runtime::on_page_call(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<ScriptReplyResponder>(reply, jsc_value_get_context(message));
  // Calls from pages the program did not serve are refused before the message is parsed.
  if (!window.shows_program_page()) {
    responder->reject("call refused: the page was not served by this application");
    return;
  }
  if (!jsc_value_is_string(message)) {
    responder->reject("call refused: malformed call");
    return;
  }
  g_autofree char* text = jsc_value_to_string(message);
  // A null text becomes an empty message, and parse_bridge_message checks it against this
  // runtime's bridge token.
  auto call = parse_bridge_message(text ? text : "", token_);
  if (!call) {
    responder->reject(call.error());
    return;
  }
  BridgeCall& parsed = call.value();
  // Built-in operations are handled by the framework and never reach the program's command
  // handler.
  if (parsed.kind == BridgeCall::Kind::kOperation) {
    run_operation(window, parsed.name, parsed.args, *responder);
    return;
  }

  const std::string not_found = "command `" + parsed.name + "` not found";
  if (!hooks_.command_handler) {
    responder->reject(not_found);
    return;
  }
  auto app = handle();
  // The Invoke shares the responder, so a handler may return true and answer later from another
  // thread.
  Invoke invoke{parsed.name, std::move(parsed.args), responder};
  bool handled = false;
  try {
    handled = hooks_.command_handler(*app, invoke);
  } catch (const std::exception& error) {
    responder->reject("command `" + invoke.command + "` failed: " + error.what());
    return;
  } catch (...) {
    responder->reject("command `" + invoke.command + "` failed");
    return;
  }
  // false means the handler does not know the command; if it had already answered, this rejection
  // is ignored, because the responder answers only once.
  if (!handled) responder->reject(not_found);
}

}  // namespace nibblet::framework
