/*
 * Builds the tray icon from a fixed configuration and routes its menu and icon events. The
 * settings item and the left-button clicks all open settings through spawn_open_settings.
 */
#include "main/tray.h"

#include "app/identity.h"
#include "commands/quit.h"
#include "commands/settings_window.h"

namespace nibblet {

Status build_tray(framework::AppHandle& app) {
  framework::TrayConfig tray;
  tray.id = "main";
  tray.tooltip = NIBBLET_DISPLAY_NAME;
  tray.menu = {{"open_settings", "设置面板", true}, {"quit", "退出程序", true}};
  // The menu does not open on a left click, which leaves left clicks to on_tray_icon_event.
  tray.menu_on_left_click = false;
  tray.on_menu_event = on_tray_menu_event;
  tray.on_tray_event = on_tray_icon_event;
  tray.icon = app.default_window_icon();
  return app.build_tray(std::move(tray));
}

void on_tray_menu_event(framework::AppHandle& app, const std::string& item_id) {
  if (item_id == "quit") {
    quit_app(app);
  } else if (item_id == "open_settings") {
    spawn_open_settings(app);
  }
}

void on_tray_icon_event(framework::AppHandle& app, const framework::TrayEvent& event) {
  using Kind = framework::TrayEvent::Kind;
  const bool left = event.button == framework::MouseButton::kLeft;
  // Only the release counts, so one left click opens the settings once rather than on both press
  // and release.
  const bool left_release =
      event.kind == Kind::kClick && left && event.state == framework::ButtonState::kUp;
  const bool left_double_click = event.kind == Kind::kDoubleClick && left;
  if (left_release || left_double_click) spawn_open_settings(app);
}

}  // namespace nibblet
