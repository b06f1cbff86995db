// The tray icon: its tooltip, its two-item menu, and what its clicks do.
#pragma once

#include <string>

#include "app/result.h"
#include "framework/app_handle.h"

namespace nibblet {

// Builds the tray icon `main` with the menu items `open_settings` and `quit`.
Status build_tray(framework::AppHandle& app);

// "quit": saves the pet window's position, then exits with code 0; "open_settings": opens the
// settings window on a thread of its own; anything else: nothing.
void on_tray_menu_event(framework::AppHandle& app, const std::string& item_id);

// The left button's release and a left double click open the settings window.
void on_tray_icon_event(framework::AppHandle& app, const framework::TrayEvent& event);

}  // namespace nibblet
