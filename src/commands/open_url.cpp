#include "commands/open_url.h"

#include <string>

#include "platform/open_url_process.h"

namespace nibblet {

namespace {

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_openable_link(std::string_view url) {
  return starts_with_ignoring_ascii_case(url, "http://") ||
         starts_with_ignoring_ascii_case(url, "https://");
}

Status open_url(std::string_view url) {
  if (!is_openable_link(url)) return Error{"只支持 http/https 链接"};
  if (Status started = platform::start_link_handler(std::string(url)); !started) {
    return Error{"打开链接失败: " + started.error()};
  }
  return {};
}

}  // namespace nibblet
