// One running copy per session, through GApplication's uniqueness on the session bus. Without a
// session bus it does nothing (the program's own lock file is the first line of defence).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nibblet::framework {

using SecondCopyCallback = std::function<void(std::vector<std::string> args, std::string cwd)>;

// In the first copy: registers the name and later calls `on_second_copy` on the main loop with
// each new copy's arguments and working directory; returns false. In a later copy: hands its
// arguments to the running copy and returns true (the caller then ends).
bool register_single_instance(const std::string& identifier, SecondCopyCallback on_second_copy);

}  // namespace nibblet::framework
