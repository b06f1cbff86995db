// One program window: a GTK window holding a web view that shows an embedded page. Window
// operations may be called from any thread: requests are queued to the main loop in order and
// return at once; queries wait for their answer; on the main thread both run at once.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_handle.h"

namespace nibblet::framework {

class PaintedFrames;
class Runtime;

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // Builds the window on the main thread and shows it; `related` shares its web process.
  static std::shared_ptr<WebWindow> create(Runtime& runtime, const WindowConfig& config,
                                           WebKitWebView* related);
  ~WebWindow() override;

  std::string label() const override { return label_; }
  Status set_size(LogicalSize size) override;
  Status set_position(LogicalPosition position) override;
  Status set_position(PhysicalPosition position) override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> outer_size() override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status destroy() override;
  Status eval(std::string script) override;

  // Main thread only, from here on.
  void load(const std::string& url);
  WebKitWebView* web_view() const { return view_; }
  bool alive() const { return !destroyed_.load(); }
  // The top-level page is one of the program's own pages.
  bool shows_program_page() const;
  // A page came up in the web process that runs now.
  bool runs_page() const { return alive() && page_committed_; }

  Status start_dragging();
  Status toggle_maximize();

  uint64_t add_listener(std::string event);
  void remove_listener(uint64_t id);
  std::vector<uint64_t> listeners_of(const std::string& event) const;
  // Hands the event to the page; false when no listener stands (the event is dropped).
  bool deliver_event(const std::string& event, const std::string& payload_json);
  // The web processes go on without the frames extension: a window that paints frames logs why.
  void frames_extension_left_out(std::string_view why);
  // The web process ended (WebProcessSupervisor): the page loads again after the wait.
  void load_again_after(std::chrono::milliseconds wait);

 private:
  WebWindow(Runtime& runtime, const WindowConfig& config);
  void build(const WindowConfig& config, WebKitWebView* related);
  // The steps of build(), in this order.
  void make_window(const WindowConfig& config);
  void make_content_manager();
  void make_view(const WindowConfig& config, WebKitWebView* related);
  void connect_signals();
  void size_and_show(const WindowConfig& config);

  // Runs a request on the main loop (at once on the main thread).
  Status request(std::function<Status(WebWindow&)> action);
  template <class T>
  Result<T> query(std::function<Result<T>(WebWindow&)> action);

  Status apply_logical_position(int x, int y);
  // Gives the window this inner size and keeps the user from changing it.
  void lock_size(int width, int height);
  PhysicalPosition physical_position_now();
  // Runs a script in the page without waiting for its result.
  void run_script(std::string_view script);

  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_page_close(WebKitWebView* view, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_reload_due(gpointer self);
  // The frame path's signals, handed on to painted_frames_.
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_frames_report(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                               gpointer self);
  static gboolean on_draw_frame(GtkWidget* widget, cairo_t* cr, gpointer self);

  Runtime& runtime_;
  const std::string label_;
  const bool resizable_;
  PageLoadHook on_page_load_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  std::atomic<bool> destroyed_{false};
  std::shared_ptr<WebWindow> self_;  // keeps the window while GTK holds it

  // Where set_position(PhysicalPosition) put the window, finer than GTK's logical pixels.
  std::optional<PhysicalPosition> exact_position_;
  // The page's frames when the window may paint them itself; null when the web view shows them.
  std::unique_ptr<PaintedFrames> painted_frames_;
  guint reload_timer_ = 0;       // the page loads again after its web process ended
  bool page_committed_ = false;  // a page came up in the current web process
  std::string page_url_;         // the page load() was given

  std::map<uint64_t, std::string> listeners_;
  uint32_t last_press_time_ = GDK_CURRENT_TIME;
};

}  // namespace nibblet::framework
