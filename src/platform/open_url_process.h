// Starts the system's handler for a web link, without a console window and without waiting.
#pragma once

#include <string>

#include "app/result.h"

#ifdef _WIN32
#include <string_view>
#include <vector>
#endif

namespace nibblet::platform {

// The link reaches the handler as one argument, whatever it holds. Fails with the system's text
// when the handler cannot be started.
Status start_link_handler(const std::string& url);

#ifdef _WIN32
// One argument quoted so that the C runtime's command-line parser gives it back unchanged.
std::wstring quote_command_line_argument(std::wstring_view argument);

// The program name and its arguments as one command line.
std::wstring build_command_line(const std::vector<std::wstring>& arguments);

// Starts `application` (a full path) with `arguments` (arguments[0] is the program name),
// no console window, standard handles inherited; closes the handles at once.
Status start_process_detached(const std::wstring& application,
                              const std::vector<std::wstring>& arguments);
#endif

}  // namespace nibblet::platform
