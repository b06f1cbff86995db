/*
 * Turns manifest permission strings into a set of "<group>:<operation>" names, using a fixed table
 * of groups. In that table, "default" brings in all of a group's default operations, while
 * "allow-<operation>" brings in exactly one, taken from either the defaults or the extras. The
 * first string that does not fit the table fails the whole expansion, and no partial set is
 * returned. Grant::allows then checks a call against that set together with the exact window
 * labels.
 */
#include "framework/grant.h"

#include <algorithm>
#include <map>

namespace nibblet::framework {
namespace {

// extra holds operations that "core:<group>:default" leaves out: window's close, for instance,
// needs "core:window:allow-close".
struct GroupOperations {
  std::vector<std::string_view> defaults;
  std::vector<std::string_view> extra;  // granted only one by one
};

// Every operation that a grant can name, by group.
const std::map<std::string_view, GroupOperations>& operation_table() {
  // Built once on first use. The string_views point at literals, so the table's keys and entries
  // stay valid for the program's whole life.
  static const std::map<std::string_view, GroupOperations> table = {
      {"app",
       {{"version", "name", "identifier", "bundle_type", "framework_version", "register_listener",
         "remove_listener", "supports_multiple_windows"},
        {"show", "hide", "set_theme"}}},
      {"event", {{"listen", "unlisten", "emit", "emit_to"}, {}}},
      {"path",
       {{"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
         "is_absolute"},
        {}}},
      {"image", {{"new", "from_bytes", "from_path", "rgba", "size"}, {}}},
      {"resources", {{"close"}, {}}},
      {"menu",
       {{"new",
         "append",
         "prepend",
         "insert",
         "remove",
         "remove_at",
         "items",
         "get",
         "popup",
         "create_default",
         "set_as_app_menu",
         "set_as_window_menu",
         "set_as_help_menu",
         "set_as_windows_menu",
         "text",
         "set_text",
         "is_enabled",
         "set_enabled",
         "set_accelerator",
         "is_checked",
         "set_checked",
         "set_icon"},
        {}}},
      {"tray",
       {{"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
         "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
         "set_show_menu_on_left_click"},
        {}}},
      {"webview",
       {{"get_all_webviews", "webview_position", "webview_size", "toggle_devtools"},
        {"create_webview", "set_webview_size", "set_webview_position", "set_webview_focus"}}},
      {"window",
       {{"get_all_windows",
         "scale_factor",
         "inner_position",
         "outer_position",
         "inner_size",
         "outer_size",
         "is_fullscreen",
         "is_minimized",
         "is_maximized",
         "is_focused",
         "is_decorated",
         "is_resizable",
         "is_maximizable",
         "is_minimizable",
         "is_closable",
         "is_visible",
         "is_enabled",
         "is_always_on_top",
         "current_monitor",
         "primary_monitor",
         "monitor_from_point",
         "available_monitors",
         "cursor_position",
         "theme",
         "title",
         "native_id",
         "native_group_id",
         "toggle_maximize"},
        {"close", "destroy", "set_position", "set_size", "start_dragging", "set_title",
         "set_decorations", "set_always_on_top", "set_focus", "show", "hide", "minimize",
         "maximize", "unmaximize", "set_ignore_cursor_events", "center", "set_icon"}}},
  };
  return table;
}

// Manifest names use dashes where the table uses underscores: "set-always-on-top" becomes
// "set_always_on_top". Underscores are kept, so "allow-set_title" is accepted too.
std::string undash(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

}  // namespace

// Both must hold. An empty windows list allows nothing, and labels are compared exactly, so "main"
// does not match "main-2".
bool Grant::allows(std::string_view window_label, std::string_view operation) const {
  return std::find(windows.begin(), windows.end(), window_label) != windows.end() &&
         operations.find(operation) != operations.end();
}

Result<std::set<std::string, std::less<>>> expand_permissions(
    const std::vector<std::string>& permissions) {
  // A set, so an operation named twice is kept only once: "core:event:default" together with
  // "core:event:allow-listen" yields "event:listen" a single time.
  std::set<std::string, std::less<>> operations;
  for (const std::string& permission : permissions) {
    // core:<group>:<default | allow-<operation>>
    std::string_view rest = permission;
    if (!rest.starts_with("core:")) return Error{"unknown permission `" + permission + "`"};
    rest.remove_prefix(5);
    // The group runs up to the first colon after "core:". For "core:window:allow-set-title", group
    // is "window" and what is "allow-set-title".
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return Error{"unknown permission `" + permission + "`"};
    const std::string_view group = rest.substr(0, colon);
    const std::string_view what = rest.substr(colon + 1);
    const auto found = operation_table().find(group);
    if (found == operation_table().end()) {
      return Error{"unknown permission `" + permission + "`"};
    }
    const GroupOperations& ops = found->second;
    if (what == "default") {
      for (std::string_view op : ops.defaults)
        operations.insert(std::string(group) + ":" + std::string(op));
      continue;
    }
    if (!what.starts_with("allow-")) return Error{"unknown permission `" + permission + "`"};
    // Skips the six characters of "allow-". "allow-" with nothing after it leaves an empty name,
    // which no group lists, so the permission is rejected.
    const std::string op = undash(what.substr(6));
    const bool known =
        std::find(ops.defaults.begin(), ops.defaults.end(), op) != ops.defaults.end() ||
        std::find(ops.extra.begin(), ops.extra.end(), op) != ops.extra.end();
    // An operation that does exist but belongs to another group is rejected too, since only this
    // group's two lists are searched.
    if (!known) return Error{"unknown permission `" + permission + "`"};
    operations.insert(std::string(group) + ":" + op);
  }
  return operations;
}

}  // namespace nibblet::framework
