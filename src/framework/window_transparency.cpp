#include "framework/window_transparency.h"

#include <memory>
#include <optional>

#include "framework/main_thread.h"

namespace nibblet::framework {
namespace {

// Per-pixel alpha reaches the screen only through a compositing manager, and only WebKit's
// composited rendering hands over frames that replace each other whole: its non-composited path
// keeps one backing store and blends each update over it, so where a page is transparent earlier
// frames stay visible (two heads, smears). Without a compositing manager nothing on the screen is
// transparent, so the window takes an opaque background, on which the cheaper non-composited path
// is exact.
constexpr GdkRGBA kClear = {0, 0, 0, 0};
constexpr GdkRGBA kOpaqueBackground = {0xfa / 255.0, 0xf6 / 255.0, 0xf0 / 255.0, 1};  // warm paper

constexpr const char* kDataKey = "nibblet-see-through";

struct SeeThrough {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GdkScreen* screen = nullptr;
  gulong composited_handler = 0;
  std::optional<TransparencyMode> mode;
  bool accelerated = false;    // a real GPU: WebKit's composited path either way
  bool paints_frames = false;  // frames painted by the window: WebKit's plain path either way
  bool page_running = false;   // a web process serves the page: the policy may only rise
  bool reporting = false;      // the first mode is told once the main loop runs on
  std::function<void(TransparencyMode)> report;

  ~SeeThrough() {
    if (screen && composited_handler) g_signal_handler_disconnect(screen, composited_handler);
  }
};

// WebKit (2.50) cannot leave its composited path under a running page: the page keeps a layer tree
// whose compositor is gone, and its next resize crashes the web process. So the policy rises at
// once, where the picture needs it, and falls only while no web process serves the page: before
// the first load and when the web process has ended. Until then the composited path stays, exact
// in either mode, only dearer.
void apply_acceleration(const SeeThrough& state) {
  const bool see_through = state.mode == TransparencyMode::kSeeThrough;
  WebKitSettings* settings = webkit_web_view_get_settings(state.view);
  const WebKitHardwareAccelerationPolicy policy =
      (see_through && !state.paints_frames) || state.accelerated
          ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
          : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  const WebKitHardwareAccelerationPolicy current =
      webkit_settings_get_hardware_acceleration_policy(settings);
  if (current == policy) return;
  if (state.page_running && policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) return;
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // Connected before the window reloads the page: the next web process starts with the policy
  // that the window wants now.
  auto& state = *static_cast<SeeThrough*>(data);
  state.page_running = false;
  apply_acceleration(state);
  state.page_running = true;
}

void apply(SeeThrough& state) {
  const TransparencyMode mode = gdk_screen_is_composited(state.screen)
                                    ? TransparencyMode::kSeeThrough
                                    : TransparencyMode::kOpaque;
  if (state.mode == mode) return;
  state.mode = mode;
  const bool see_through = mode == TransparencyMode::kSeeThrough;
  apply_acceleration(state);
  webkit_web_view_set_background_color(state.view, see_through ? &kClear : &kOpaqueBackground);
  gtk_widget_queue_draw(state.window);
  if (state.reporting && state.report) state.report(mode);
}

void on_composited_changed(GdkScreen*, gpointer data) {
  apply(*static_cast<SeeThrough*>(data));
}

void follow_screen(SeeThrough& state, GdkScreen* screen) {
  if (state.screen == screen) return;
  if (state.screen && state.composited_handler) {
    g_signal_handler_disconnect(state.screen, state.composited_handler);
  }
  state.screen = screen;
  state.composited_handler =
      g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), &state);
  // A window takes its visual when it is realised: moving to another screen realises it anew.
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  if (visual && !gtk_widget_get_realized(state.window)) gtk_widget_set_visual(state.window, visual);
  apply(state);
}

void on_screen_changed(GtkWidget* window, GdkScreen*, gpointer data) {
  follow_screen(*static_cast<SeeThrough*>(data), gtk_widget_get_screen(window));
}

}  // namespace

std::string_view transparency_mode_text(TransparencyMode mode) {
  return mode == TransparencyMode::kSeeThrough
             ? "see-through: a compositing manager blends the window"
             : "opaque background: no compositing manager";
}

void keep_see_through(GtkWidget* window, WebKitWebView* view, bool accelerated, bool paints_frames,
                      std::function<void(TransparencyMode)> report) {
  auto* state = new SeeThrough{};
  state->window = window;
  state->view = view;
  state->accelerated = accelerated;
  state->paints_frames = paints_frames;
  state->report = std::move(report);
  // The window owns the state; it is freed, and stops following the screen, when the window is
  // destroyed.
  g_object_set_data_full(G_OBJECT(window), kDataKey, state,
                         [](gpointer data) { delete static_cast<SeeThrough*>(data); });
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     g_object_set_data(G_OBJECT(widget), kDataKey, nullptr);
                   }),
                   nullptr);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "screen-changed", G_CALLBACK(on_screen_changed), state);
  follow_screen(*state, gtk_widget_get_screen(window));
  // The view's first load, right after this, starts its web process.
  state->page_running = true;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);

  g_object_ref(window);
  main_thread::post([window] {
    auto* live = static_cast<SeeThrough*>(g_object_get_data(G_OBJECT(window), kDataKey));
    if (live) {
      live->reporting = true;
      if (live->report && live->mode) live->report(*live->mode);
    }
    g_object_unref(window);
  });
}

void set_window_paints_frames(GtkWidget* window, bool paints_frames) {
  auto* state = static_cast<SeeThrough*>(g_object_get_data(G_OBJECT(window), kDataKey));
  if (!state || state->paints_frames == paints_frames) return;
  state->paints_frames = paints_frames;
  apply_acceleration(*state);
}

}  // namespace nibblet::framework
