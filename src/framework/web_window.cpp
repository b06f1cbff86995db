#include "framework/web_window.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "framework/bridge_script.h"
#include "framework/main_thread.h"
#include "framework/painted_frames.h"
#include "framework/physical_position.h"
#include "framework/runtime.h"
#include "framework/wheel_notch.h"
#include "framework/window_transparency.h"

namespace nibblet::framework {
namespace {

Error window_gone(const std::string& label) {
  return Error{"window `" + label + "` has been destroyed"};
}

int to_int(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (rounded > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

uint64_t next_listener_id() {
  static uint64_t next = 0;  // main thread only
  return ++next;
}

// Autoplay without a user gesture, as the browser argument asks for it.
bool wants_autoplay(const std::string& browser_args) {
  return browser_args.find("--autoplay-policy=no-user-gesture-required") != std::string::npos;
}

}  // namespace

WebWindow::WebWindow(Runtime& runtime, const WindowConfig& config)
    : runtime_(runtime),
      label_(config.label),
      resizable_(config.resizable),
      on_page_load_(config.on_page_load) {}

WebWindow::~WebWindow() = default;

std::shared_ptr<WebWindow> WebWindow::create(Runtime& runtime, const WindowConfig& config,
                                             WebKitWebView* related) {
  std::shared_ptr<WebWindow> window(new WebWindow(runtime, config));
  window->self_ = window;
  window->build(config, related);
  return window;
}

void WebWindow::build(const WindowConfig& config, WebKitWebView* related) {
  make_window(config);
  // A see-through window is the one whose frames cost: it may paint them itself. The line waits
  // for the main loop, so that the start-up lines of the setup hook still open the log.
  if (config.transparent) {
    main_thread::post(
        [&runtime = runtime_, line = "window `" + label_ + "`: " + runtime_.frame_path().note] {
          runtime.log(line);
        });
  }
  if (config.transparent && runtime_.frame_path().path == FramePath::kNative) {
    painted_frames_ = std::make_unique<PaintedFrames>(runtime_, *this, window_);
  }
  make_content_manager();
  make_view(config, related);
  connect_signals();
  size_and_show(config);
}

void WebWindow::make_window(const WindowConfig& config) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window_);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, config.skip_taskbar);
  // A window the user may not resize still gets GTK's "resizable": GTK would otherwise keep it at
  // the web view's natural size (its content's size), so it could not shrink. Fixed-size hints
  // (min = max) keep the user from resizing it instead.
  gtk_window_set_resizable(gtk_window, TRUE);
  gtk_window_set_focus_on_map(gtk_window, config.focused);
  if (config.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
}

void WebWindow::make_content_manager() {
  content_manager_ = webkit_user_content_manager_new();
  const std::string source = bridge_script(runtime_.bridge_token());
  const std::string page_pattern = std::string(kPageBase) + "*";
  const char* const allow_list[] = {page_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_, kBridgeHandlerName, nullptr);
  const std::string signal =
      std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(on_script_message), this);
  // The frame channel's name, registered, tells the page's bridge that the window may paint
  // frames; the bridge posts to it when the web process has no extension to hand them over.
  if (painted_frames_) {
    webkit_user_content_manager_register_script_message_handler(content_manager_,
                                                                kFrameHandlerName);
    const std::string report = std::string("script-message-received::") + kFrameHandlerName;
    g_signal_connect(content_manager_, report.c_str(), G_CALLBACK(on_frames_report), this);
  }
}

void WebWindow::make_view(const WindowConfig& config, WebKitWebView* related) {
  const bool autoplay = wants_autoplay(config.additional_browser_args);
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  // By the GL renderer found at start: under a software renderer WebKit's non-composited path
  // measured far cheaper than its GL one; a real GPU takes drawing and compositing off the CPU. A
  // see-through window chooses its own (window_transparency.h). The canvas draws on the CPU: with
  // GL canvases the composited path cost about twice as much CPU under software rendering.
  webkit_settings_set_hardware_acceleration_policy(
      settings, runtime_.accelerated() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !autoplay);
  g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies(
      "autoplay", autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);

  // A related view shares the first window's context and web process.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content_manager_,
      "website-policies", policies, related ? "related-view" : "web-context",
      related ? static_cast<gpointer>(related) : static_cast<gpointer>(runtime_.web_context()),
      nullptr));
  if (config.transparent) {
    // The page's frames go through the web view until the window paints them
    // (set_window_paints_frames).
    // A window meant to paint them starts its web process on WebKit's plain path: the composited
    // one cannot be left under a running page.
    keep_see_through(
        window_, view_, runtime_.accelerated(), painted_frames_ != nullptr,
        [&runtime = runtime_, label = label_](TransparencyMode mode) {
          runtime.log("window `" + label + "`: " + std::string(transparency_mode_text(mode)));
        });
  }
}

void WebWindow::connect_signals() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_page_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (painted_frames_) {
    g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  }
  normalize_wheel_notches(GTK_WIDGET(view_));
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // After the web view has drawn its (unchanging) page: the frame on top.
  if (painted_frames_) g_signal_connect_after(window_, "draw", G_CALLBACK(on_draw_frame), this);
}

void WebWindow::size_and_show(const WindowConfig& config) {
  GtkWindow* gtk_window = GTK_WINDOW(window_);
  const int width = to_int(config.inner_size.width);
  const int height = to_int(config.inner_size.height);
  if (!config.resizable) {
    lock_size(width, height);
  } else {
    gtk_window_set_default_size(gtk_window, width, height);
  }
  if (config.resizable && config.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = to_int(config.min_inner_size->width);
    hints.min_height = to_int(config.min_inner_size->height);
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
  if (config.focused) {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    gtk_window_present(gtk_window);
  }
}

void WebWindow::load(const std::string& url) {
  page_url_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
}

bool WebWindow::shows_program_page() const {
  if (!view_ || !alive()) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && is_program_address(uri);
}

Status WebWindow::request(std::function<Status(WebWindow&)> action) {
  if (destroyed_.load()) return window_gone(label_);
  if (main_thread::is_current()) return action(*this);
  main_thread::post([self = shared_from_this(), action = std::move(action)] {
    if (self->alive()) (void)action(*self);
  });
  return Status::success();
}

template <class T>
Result<T> WebWindow::query(std::function<Result<T>(WebWindow&)> action) {
  if (destroyed_.load()) return window_gone(label_);
  auto self = shared_from_this();
  return main_thread::call([&]() -> Result<T> {
    if (!self->alive()) return window_gone(label_);
    return action(*self);
  });
}

Status WebWindow::set_size(LogicalSize size) {
  const int width = to_int(size.width);
  const int height = to_int(size.height);
  if (width <= 0 || height <= 0) return Error{"the size must be positive"};
  return request([width, height](WebWindow& w) -> Status {
    if (!w.resizable_) {
      w.lock_size(width, height);
    } else {
      gtk_window_resize(GTK_WINDOW(w.window_), width, height);
    }
    return Status::success();
  });
}

void WebWindow::lock_size(int width, int height) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

Status WebWindow::apply_logical_position(int x, int y) {
  // GTK moves a mapped window at once, so a position read right after this sees it.
  gtk_window_move(GTK_WINDOW(window_), x, y);
  exact_position_.reset();
  return Status::success();
}

Status WebWindow::set_position(LogicalPosition position) {
  const int x = to_int(position.x);
  const int y = to_int(position.y);
  return request([x, y](WebWindow& w) { return w.apply_logical_position(x, y); });
}

Status WebWindow::set_position(PhysicalPosition position) {
  return request([position](WebWindow& w) {
    move_to_physical(GTK_WINDOW(w.window_), position);
    w.exact_position_ = position;
    return Status::success();
  });
}

PhysicalPosition WebWindow::physical_position_now() {
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return physical_for({x, y}, gtk_widget_get_scale_factor(window_), exact_position_);
}

Result<PhysicalPosition> WebWindow::outer_position() {
  return query<PhysicalPosition>(
      [](WebWindow& w) -> Result<PhysicalPosition> { return w.physical_position_now(); });
}

Result<PhysicalSize> WebWindow::outer_size() {
  return query<PhysicalSize>([](WebWindow& w) -> Result<PhysicalSize> {
    const int scale = gtk_widget_get_scale_factor(w.window_);
    int width = 0;
    int height = 0;
    GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
    if (gdk_window && gtk_widget_get_mapped(w.window_)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk_window, &frame);
      width = frame.width;
      height = frame.height;
    } else {
      gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
    }
    return PhysicalSize{static_cast<uint32_t>(std::max(width, 0) * scale),
                        static_cast<uint32_t>(std::max(height, 0) * scale)};
  });
}

Result<double> WebWindow::scale_factor() {
  return query<double>([](WebWindow& w) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(w.window_));
  });
}

Result<std::optional<Monitor>> WebWindow::current_monitor() {
  return query<std::optional<Monitor>>([](WebWindow& w) -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gtk_widget_get_display(w.window_);
    GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
    GdkMonitor* monitor = nullptr;
    if (gdk_window) {
      monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    } else {
      int x = 0;
      int y = 0;
      gtk_window_get_position(GTK_WINDOW(w.window_), &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (!monitor) return std::optional<Monitor>();
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    Monitor result;
    result.scale_factor = scale;
    result.size = {static_cast<uint32_t>(geometry.width * scale),
                   static_cast<uint32_t>(geometry.height * scale)};
    result.position = {geometry.x * scale, geometry.y * scale};
    result.work_area_size = {static_cast<uint32_t>(work_area.width * scale),
                             static_cast<uint32_t>(work_area.height * scale)};
    result.work_area_position = {work_area.x * scale, work_area.y * scale};
    return std::optional<Monitor>(result);
  });
}

Status WebWindow::set_ignore_cursor_events(bool ignore) {
  return request([ignore](WebWindow& w) -> Status {
    // An empty input shape lets every pointer event through to the windows beneath; GTK keeps
    // the shape and applies it again when the window is realised.
    cairo_region_t* empty = ignore ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(w.window_, empty);
    if (empty) cairo_region_destroy(empty);
    return Status::success();
  });
}

Status WebWindow::show() {
  return request([](WebWindow& w) -> Status {
    gtk_widget_show(w.window_);
    return Status::success();
  });
}

Status WebWindow::unminimize() {
  return request([](WebWindow& w) -> Status {
    gtk_window_deiconify(GTK_WINDOW(w.window_));
    return Status::success();
  });
}

Status WebWindow::set_focus() {
  return request([](WebWindow& w) -> Status {
    GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
    if (!gdk_window || !gtk_widget_get_visible(w.window_)) {
      return Error{"window `" + w.label_ + "` is not shown"};
    }
    gtk_widget_grab_focus(GTK_WIDGET(w.view_));
    gdk_window_focus(gdk_window, gtk_get_current_event_time());
    return Status::success();
  });
}

Status WebWindow::destroy() {
  return request([](WebWindow& w) -> Status {
    gtk_widget_destroy(w.window_);
    return Status::success();
  });
}

Status WebWindow::eval(std::string script) {
  return request([script = std::move(script)](WebWindow& w) -> Status {
    w.run_script(script);
    return Status::success();
  });
}

void WebWindow::run_script(std::string_view script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

Status WebWindow::start_dragging() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return Error{"window `" + label_ + "` is not shown"};
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Error{"no pointer device"};
  GdkModifierType buttons{};
  gdk_device_get_state(pointer, gdk_window, nullptr, &buttons);
  if (!(buttons & GDK_BUTTON1_MASK)) return Error{"the left mouse button is not pressed"};
  int root_x = 0;
  int root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, root_x, root_y,
                             last_press_time_);
  return Status::success();
}

Status WebWindow::toggle_maximize() {
  // Only a resizable window changes; the pet window keeps its size and place.
  if (!resizable_) return Status::success();
  GtkWindow* gtk_window = GTK_WINDOW(window_);
  if (gtk_window_is_maximized(gtk_window)) {
    gtk_window_unmaximize(gtk_window);
  } else {
    gtk_window_maximize(gtk_window);
  }
  return Status::success();
}

uint64_t WebWindow::add_listener(std::string event) {
  const uint64_t id = next_listener_id();
  listeners_.emplace(id, std::move(event));
  return id;
}

void WebWindow::remove_listener(uint64_t id) {
  listeners_.erase(id);
}

std::vector<uint64_t> WebWindow::listeners_of(const std::string& event) const {
  std::vector<uint64_t> ids;
  for (const auto& [id, name] : listeners_) {
    if (name == event) ids.push_back(id);
  }
  return ids;
}

bool WebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  if (!alive() || !shows_program_page()) return false;
  const std::vector<uint64_t> ids = listeners_of(event);
  if (ids.empty()) return false;
  run_script(event_delivery_script(event, payload_json, Json(ids).dump()));
  return true;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->destroyed_.exchange(true)) return;
  g_signal_handlers_disconnect_by_data(self->content_manager_, self);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  if (self->painted_frames_) self->painted_frames_->stop_frame_channel();
  if (self->reload_timer_) g_source_remove(self->reload_timer_);
  self->reload_timer_ = 0;
  g_clear_object(&self->content_manager_);
  self->listeners_.clear();
  auto keep = std::move(self->self_);
  self->runtime_.on_window_destroyed(*self);
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // A new document holds no subscriptions yet.
    self->listeners_.clear();
    self->page_committed_ = true;
    self->runtime_.web_processes().page_committed();
    return;
  }
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  if (!self->on_page_load_) return;
  const char* uri = webkit_web_view_get_uri(view);
  auto keep = self->shared_from_this();
  self->on_page_load_(
      *self, uri ? uri : "",
      event == WEBKIT_LOAD_STARTED ? PageLoadEvent::kStarted : PageLoadEvent::kFinished);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The program's windows show the program's own pages and nothing else.
  if (!uri || !is_program_address(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void WebWindow::on_page_close(WebKitWebView*, gpointer data) {
  // The page's window.close(): the same request as the title bar's close button, so the window
  // goes exactly as it would there.
  auto* self = static_cast<WebWindow*>(data);
  gtk_window_close(GTK_WINDOW(self->window_));
}

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event->button == GDK_BUTTON_PRIMARY) self->last_press_time_ = event->time;
  return FALSE;
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
  // Every window hears it; the supervisor handles the end once, for all of them.
  static_cast<WebWindow*>(data)->runtime_.web_processes().web_process_terminated(reason);
}

void WebWindow::load_again_after(std::chrono::milliseconds wait) {
  // The new web process's page answers with a channel of its own; until then the web view draws.
  if (painted_frames_) painted_frames_->web_process_ended();
  page_committed_ = false;
  // Repeated ends back off: a web process that cannot come up is not started again at full speed.
  if (reload_timer_) g_source_remove(reload_timer_);
  reload_timer_ = g_timeout_add(static_cast<guint>(wait.count()), on_reload_due, this);
}

gboolean WebWindow::on_reload_due(gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->reload_timer_ = 0;
  // A page that never came up in the web process that ended has nothing to reload: it is loaded
  // again.
  if (!self->page_committed_ && !self->page_url_.empty()) {
    webkit_web_view_load_uri(self->view_, self->page_url_.c_str());
  } else {
    webkit_web_view_reload(self->view_);
  }
  return G_SOURCE_REMOVE;
}

gboolean WebWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  return self->painted_frames_->take_user_message(message);
}

void WebWindow::on_frames_report(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                 gpointer data) {
  static_cast<WebWindow*>(data)->painted_frames_->take_frames_report(result);
}

void WebWindow::frames_extension_left_out(std::string_view why) {
  if (painted_frames_) painted_frames_->extension_left_out(why);
}

gboolean WebWindow::on_draw_frame(GtkWidget* widget, cairo_t* cr, gpointer data) {
  static_cast<WebWindow*>(data)->painted_frames_->draw(widget, cr);
  return FALSE;
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  auto keep = self->shared_from_this();
  self->runtime_.on_page_call(*self, value, reply);
  return TRUE;
}

}  // namespace nibblet::framework
