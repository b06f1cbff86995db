#include "platform/config_home.h"

#include <cstdlib>
#include <string_view>

#include "app/utf8.h"

namespace nibblet::platform {

namespace {

// A variable that is set and holds valid UTF-8 (the empty value included).
std::optional<std::string_view> unicode_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::optional<std::filesystem::path> user_config_home() {
  if (auto appdata = unicode_env("APPDATA")) return std::filesystem::path(*appdata);
  // The XDG rules ignore an empty or relative value.
  if (auto xdg = unicode_env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg);
  }
  if (auto home = unicode_env("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config";
  }
  return std::nullopt;
}

}  // namespace nibblet::platform
